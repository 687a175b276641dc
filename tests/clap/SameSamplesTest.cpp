// The two deliverables side by side: the built CLAP module and the built VST3 module, each loaded
// with dlopen and driven through its own entry points only, render the same notes into the same
// samples. Usage: clap_vst3_same_samples_test <Vessin Kova.clap> <Vessin Kova.vst3/.../Vessin Kova.so>.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clap/abi/Abi.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/Processing.h"

namespace {

namespace abi = vessin::vst3::abi;

// Plays one score through two plug-in modules and compares the results sample by sample.
// renderClap() and renderVst3() each take a loaded Library, bring the plug-in up in its format's
// order, send the notes of kScore block by block and return the left channel, having checked that
// the right one equals it. Rate, block size and score are shared, so a difference can only come
// from the modules or the event translation. The paths are globals because a test body takes no
// arguments; main() fills them before the tests run.
std::string gClapPath;
std::string gVst3Path;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// 24 x 512 = 12288 samples, about a quarter of a second.
constexpr int kBlocks = 24;

/// One note event of the score: block, offset in it, key, velocity (0: note off).
struct ScoreNote {
  int block;
  int offset;
  int key;
  float velocity;
};
// Entries of the same block must be in ascending offset order, since both renderers append them as
// they stand. Offset 511 is the last sample of a block. The last key is released in block 18,
// leaving the final blocks for the release tail.
const ScoreNote kScore[] = {
    {0, 0, 60, 0.8f}, {0, 0, 64, 0.7f}, {1, 200, 67, 1.0f}, {4, 17, 64, 0.0f},  {6, 511, 72, 0.5f},
    {9, 0, 60, 0.0f}, {9, 0, 48, 0.9f}, {12, 300, 67, 0.0f}, {15, 5, 72, 0.0f}, {18, 100, 48, 0.0f},
};

// The modules stay mapped after dlclose (RTLD_NODELETE), as in a host that never unloads: the
// libraries they pull in keep what their initialisers allocated, and the leak checker agrees.
class Library {
 public:
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a render, and
  // RTLD_LOCAL keeps one module's symbols from being used to resolve the other's. On failure the
  // handle stays null, which the test checks.
  explicit Library(const std::string& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // Null both for a module that did not load and for a name it does not export, so callers check
  // one thing.
  void* symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

// ---- CLAP side: our own host record and an input event list.

const void* noExtension(const clap_host*, const char*) { return nullptr; }
// Stands in for the host's restart, process and callback requests, which this host ignores.
void nothing(const clap_host*) {}

// The list's ctx points back at this object, so it must not be copied or moved. Pointers into
// notes are handed out, so the vector has to be complete before process() is called.
struct ClapEvents {
  std::vector<clap_event_note> notes;
  clap_input_events list{this, [](const clap_input_events* l) {
                           return static_cast<uint32_t>(static_cast<const ClapEvents*>(l->ctx)->notes.size());
                         },
                         [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
                           // The header is the first member of the note, so its address is also
                           // the note's, and the plug-in can cast back to the full record.
                           return &static_cast<const ClapEvents*>(l->ctx)->notes[i].header;
                         }};
};

// Failures use EXPECT and an early return, as ASSERT does not work in a function that returns a
// value. The empty result then fails the size check in the test.
std::vector<float> renderClap(const Library& module) {
  const auto* entry = static_cast<const clap_plugin_entry*>(module.symbol("clap_entry"));
  EXPECT_NE(entry, nullptr);
  if (entry == nullptr || !entry->init(gClapPath.c_str())) return {};
  const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  // The plug-in keeps using this record, so it has to live until destroy().
  const clap_host host{CLAP_VERSION, nullptr, "same-samples test", "tests", "", "1",
                       noExtension, nothing, nothing, nothing};
  const clap_plugin* plugin = factory->create_plugin(factory, &host, factory->get_plugin_descriptor(factory, 0)->id);
  EXPECT_NE(plugin, nullptr);
  if (plugin == nullptr) return {};
  EXPECT_TRUE(plugin->init(plugin));
  // The frame range is 1 to 512; the blocks below use the upper end.
  EXPECT_TRUE(plugin->activate(plugin, kRate, 1, kBlock));
  EXPECT_TRUE(plugin->start_processing(plugin));

  std::vector<float> rendered;
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[2] = {left.data(), right.data()};
  for (int b = 0; b < kBlocks; ++b) {
    ClapEvents events;
    for (const ScoreNote& n : kScore) {
      if (n.block != b) continue;
      clap_event_note e{};
      e.header = {sizeof(e), static_cast<uint32_t>(n.offset), CLAP_CORE_EVENT_SPACE_ID,
                  n.velocity > 0 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, 0};
      // No note id, as on the VST3 side, so a note off finds its note by key.
      e.note_id = -1;
      e.key = static_cast<int16_t>(n.key);
      // Widening a float to double is exact, so both modules start from the same velocity.
      e.velocity = n.velocity;
      events.notes.push_back(e);
    }
    clap_audio_buffer output{channels, nullptr, 2, 0, 0};
    clap_process process{};
    process.steady_time = b * kBlock;
    // No transport is set, and the VST3 side passes no process context either, so neither engine
    // follows a host position.
    process.frames_count = kBlock;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &events.list;
    EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(left, right);
    rendered.insert(rendered.end(), left.begin(), left.end());
  }
  // Takes down in reverse what was brought up; the module's deinit comes last, after its plug-in
  // is gone.
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
  entry->deinit();
  return rendered;
}

// ---- VST3 side: a host context that offers nothing and a vector-backed event list.

class HostContext final : public abi::FUnknown {
 public:
  abi::tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return abi::kNoInterface;
  }
  // The count is fixed because the object lives on the stack of renderVst3(); a release must not
  // delete it. EventList does the same.
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
};

class EventList final : public abi::IEventList {
 public:
  abi::tresult queryInterface(const char* iid, void** obj) override {
    if (abi::sameIid(iid, abi::FUnknown::iid) || abi::sameIid(iid, abi::IEventList::iid)) {
      *obj = this;
      // No reference is counted on success, as the list's lifetime is one pass of the block loop.
      return abi::kResultOk;
    }
    *obj = nullptr;
    return abi::kNoInterface;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  int32_t getEventCount() override { return static_cast<int32_t>(events_.size()); }
  abi::tresult getEvent(int32_t index, abi::Event& e) override {
    // An index outside the list is refused and leaves e untouched.
    if (index < 0 || index >= getEventCount()) return abi::kInvalidArgument;
    e = events_[index];
    return abi::kResultOk;
  }
  abi::tresult addEvent(abi::Event& e) override {
    events_.push_back(e);
    return abi::kResultOk;
  }

  std::vector<abi::Event> events_;
};

// A successful query hands the caller a reference of its own, to be given back with release(). The
// cast from void* is right only because the object stores a pointer of exactly type T for that id.
template <typename T>
T* queryInterface(abi::FUnknown* object) {
  void* result = nullptr;
  if (object->queryInterface(T::iid.bytes_, &result) != abi::kResultOk) return nullptr;
  return static_cast<T*>(result);
}

std::vector<float> renderVst3(const Library& module) {
  using EntryFn = bool (*)(void*);
  using ExitFn = bool (*)();
  using FactoryFn = abi::IPluginFactory* (*)();
  const auto moduleEntry = reinterpret_cast<EntryFn>(module.symbol("ModuleEntry"));
  const auto moduleExit = reinterpret_cast<ExitFn>(module.symbol("ModuleExit"));
  const auto getFactory = reinterpret_cast<FactoryFn>(module.symbol("GetPluginFactory"));
  EXPECT_TRUE(moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
  if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr) return {};
  EXPECT_TRUE(moduleEntry(module.handle()));
  abi::IPluginFactory* factory = getFactory();

  char processorId[16] = {};
  bool found = false;
  // A factory can list several classes, such as a separate edit controller, so the processor is
  // picked by its category; the first match ends the loop.
  for (int32_t k = 0; k < factory->countClasses() && !found; ++k) {
    abi::PClassInfo info{};
    if (factory->getClassInfo(k, &info) != abi::kResultOk) continue;
    if (std::strcmp(info.category, "Audio Module Class") == 0) {
      std::memcpy(processorId, info.cid, 16);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  void* object = nullptr;
  EXPECT_EQ(factory->createInstance(processorId, abi::IComponent::iid.bytes_, &object), abi::kResultOk);
  auto* component = static_cast<abi::IComponent*>(object);
  if (component == nullptr) return {};
  HostContext context;
  EXPECT_EQ(component->initialize(&context), abi::kResultOk);
  abi::IAudioProcessor* processor = queryInterface<abi::IAudioProcessor>(component);
  EXPECT_NE(processor, nullptr);
  if (processor == nullptr) return {};
  // Must be set while the component is inactive, hence before setActive(1). It names the same rate
  // and block size as the CLAP activation.
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, kBlock, kRate};
  EXPECT_EQ(processor->setupProcessing(setup), abi::kResultOk);
  EXPECT_EQ(component->setActive(1), abi::kResultOk);
  processor->setProcessing(1);

  std::vector<float> rendered;
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[2] = {left.data(), right.data()};
  for (int b = 0; b < kBlocks; ++b) {
    EventList events;
    for (const ScoreNote& n : kScore) {
      if (n.block != b) continue;
      abi::Event e{};
      e.busIndex = 0;
      e.sampleOffset = n.offset;
      if (n.velocity > 0) {
        e.type = abi::Event::kNoteOnEvent;
        // The field order differs between the two event kinds: here the tuning comes before the
        // velocity, while in noteOff below the velocity follows the pitch and the tuning is last.
        e.noteOn = {0, static_cast<int16_t>(n.key), 0.0f, n.velocity, 0, -1};
      } else {
        e.type = abi::Event::kNoteOffEvent;
        e.noteOff = {0, static_cast<int16_t>(n.key), 0.0f, -1, 0.0f};
      }
      events.events_.push_back(e);
    }
    abi::AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    abi::ProcessData data{};
    data.processMode = abi::kRealtime;
    data.symbolicSampleSize = abi::kSample32;
    data.numSamples = kBlock;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;
    EXPECT_EQ(processor->process(data), abi::kResultOk);
    EXPECT_EQ(left, right);
    rendered.insert(rendered.end(), left.begin(), left.end());
  }
  processor->setProcessing(0);
  component->setActive(0);
  component->terminate();
  // Gives back the references from the interface query, createInstance and GetPluginFactory before
  // ModuleExit, after which the module must not be used.
  processor->release();
  component->release();
  factory->release();
  EXPECT_TRUE(moduleExit());
  return rendered;
}

TEST(SameSamples, ClapAndVst3RenderTheSameNotesIdentically) {
  const Library clap(gClapPath);
  const Library vst3(gVst3Path);
  ASSERT_NE(clap.handle(), nullptr) << dlerror();
  ASSERT_NE(vst3.handle(), nullptr) << dlerror();
  const std::vector<float> fromClap = renderClap(clap);
  const std::vector<float> fromVst3 = renderVst3(vst3);
  // Also catches a renderer that gave up early and returned nothing.
  ASSERT_EQ(fromClap.size(), static_cast<size_t>(kBlock * kBlocks));
  ASSERT_EQ(fromVst3.size(), fromClap.size());
  float peak = 0.0f;
  for (float s : fromClap) peak = std::max(peak, std::fabs(s));
  // Two silent renders would be identical too, so the score has to be heard for the comparison to
  // count.
  EXPECT_GT(peak, 0.01f);
  // The size stands for no difference. Otherwise the index locates the fault: 1030 would be offset
  // 6 of block 2, as 1030 = 2 x 512 + 6.
  size_t firstDifference = fromClap.size();
  for (size_t k = 0; k < fromClap.size() && firstDifference == fromClap.size(); ++k) {
    if (fromClap[k] != fromVst3[k]) firstDifference = k;
  }
  EXPECT_EQ(firstDifference, fromClap.size()) << "first differing sample " << firstDifference;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the argument count is checked, because it removes GoogleTest's own flags from argv
  // and leaves the two paths.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <Vessin Kova.clap> <Vessin Kova.so>\n", argv[0]);
    // Differs from the 1 that RUN_ALL_TESTS() returns for failed tests, so wrong usage can be told
    // apart.
    return 2;
  }
  gClapPath = argv[1];
  gVst3Path = argv[2];
  return RUN_ALL_TESTS();
}
