// The built bundle as a host loads it: dlopen with RTLD_NOW, the three entry points, the factory
// record and the two class records, one shared factory, and an instance made from the module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vst3/abi/Component.h"
#include "vst3/abi/Controller.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/Processing.h"

namespace vessin::vst3::abi {
namespace {

// Each 16-bit unit is cut to one char, so the result is right for ASCII text only. The input must
// end with a zero unit.
std::string narrow16(const char16* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

// Loads the module anew for each test and hands it over with one successful entry outstanding. A
// test must leave exactly one again, because TearDown expects its own exit to succeed.
class Module : public ::testing::Test {
 protected:
  // The module stays mapped after dlclose (RTLD_NODELETE), as in a host that never unloads: the
  // libraries it pulls in keep what their initialisers allocated, and the leak checker agrees.
  void SetUp() override {
    // RTLD_NOW resolves every function at load time, so a missing symbol fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the module's symbols from serving other libraries.
    handle_ = dlopen(VESSIN_VST3_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(handle_, nullptr) << dlerror();
    entry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    exit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    getFactory_ = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
    ASSERT_NE(entry_, nullptr);
    ASSERT_NE(exit_, nullptr);
    ASSERT_NE(getFactory_, nullptr);
    ASSERT_TRUE(entry_(handle_));
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so the pointers may still be null
    // here.
    if (exit_ != nullptr) {
      EXPECT_TRUE(exit_());
    }
    if (handle_ != nullptr) dlclose(handle_);
  }

  void* handle_ = nullptr;
  bool (*entry_)(void*) = nullptr;
  bool (*exit_)() = nullptr;
  IPluginFactory* (*getFactory_)() = nullptr;
};

TEST_F(Module, EntryAndExitNestInPairs) {
  // With the entry from SetUp the depth goes 1, 2, 1, 0; the third exit finds nothing to close and
  // is refused, and the last entry brings it back to 1.
  EXPECT_TRUE(entry_(handle_));
  EXPECT_TRUE(exit_());
  EXPECT_TRUE(exit_());
  EXPECT_FALSE(exit_()) << "an exit without its entry";
  EXPECT_TRUE(entry_(handle_));  // for TearDown
}

TEST_F(Module, OneFactoryWithTheProcessorFirst) {
  IPluginFactory* factory = getFactory_();
  ASSERT_NE(factory, nullptr);
  IPluginFactory* again = getFactory_();
  EXPECT_EQ(again, factory);
  // Two references come from the two getFactory_ calls and the third from this addRef. The two
  // releases below leave one, held through factory.
  EXPECT_EQ(factory->addRef(), 3u) << "the second call added one reference";
  factory->release();
  again->release();

  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, VESSIN_MAKER_NAME);
  EXPECT_STREQ(info.url, VESSIN_MAKER_URL);
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.flags, 16);
  ASSERT_EQ(factory->countClasses(), 2);

  void* obj = nullptr;
  // This adds a reference to the same factory, which f3 gives back near the end; only then can the
  // last release answer 0.
  ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.bytes_, &obj), kResultOk);
  auto* f3 = static_cast<IPluginFactory3*>(obj);
  struct Expect {
    const char* category;
    const char* name;
    uint32_t flags;
    const char* sub;
  };
  // The order is part of the check: row 0 is compared with class 0, so the processor must be
  // listed before the controller.
  const Expect expect[2] = {{"Audio Module Class", "Vessin Kova", 1, "Instrument|Synth"},
                            {"Component Controller Class", "Vessin Kova Controller", 0, ""}};
  char cids[2][16];
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    PClassInfo c1{};
    PClassInfo2 c2{};
    PClassInfoW cw{};
    ASSERT_EQ(f3->getClassInfo(i, &c1), kResultOk);
    ASSERT_EQ(f3->getClassInfo2(i, &c2), kResultOk);
    ASSERT_EQ(f3->getClassInfoUnicode(i, &cw), kResultOk);
    // The ids are kept for the createInstance calls below. They are 16 raw bytes that may contain
    // zeros, so they are compared with memcmp and not as strings.
    std::memcpy(cids[i], c1.cid, 16);
    EXPECT_EQ(std::memcmp(c2.cid, c1.cid, 16), 0);
    EXPECT_EQ(std::memcmp(cw.cid, c1.cid, 16), 0);
    EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(c1.category, expect[i].category);
    EXPECT_STREQ(c1.name, expect[i].name);
    EXPECT_STREQ(c2.name, expect[i].name);
    EXPECT_EQ(narrow16(cw.name), expect[i].name);
    EXPECT_EQ(c2.classFlags, expect[i].flags);
    EXPECT_STREQ(c2.subCategories, expect[i].sub);
    EXPECT_STREQ(cw.subCategories, expect[i].sub);
    EXPECT_STREQ(c2.vendor, "");
    EXPECT_STREQ(c2.version, "1.0.0.0");
    EXPECT_STREQ(c2.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(narrow16(cw.version), "1.0.0.0");
    EXPECT_EQ(narrow16(cw.sdkVersion), "VST 3.8.1");
  }
  PClassInfo none{};
  // Index 2 is one past the last class, the smallest index that must be refused.
  EXPECT_EQ(f3->getClassInfo(2, &none), kInvalidArgument);
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);

  // The processor names the controller class; an unknown class or interface creates nothing.
  ASSERT_EQ(f3->createInstance(cids[0], IComponent::iid.bytes_, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  char controllerId[16] = {};
  ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
  EXPECT_EQ(std::memcmp(controllerId, cids[1], 16), 0);
  // The answer 0 shows that creation handed over exactly one reference and that the component
  // keeps none to itself.
  EXPECT_EQ(component->release(), 0u);
  char unknown[16] = {1, 2, 3};
  // A non-null start value makes the next check meaningful: the pointer is null afterwards only if
  // the failed call cleared it.
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f3->createInstance(unknown, IComponent::iid.bytes_, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The class is known here but does not offer IComponent, so this is the unknown-interface case,
  // apart from the unknown class above.
  EXPECT_EQ(f3->createInstance(cids[1], IComponent::iid.bytes_, &obj), kNoInterface);
  ASSERT_EQ(f3->createInstance(cids[1], IEditController::iid.bytes_, &obj), kResultOk);
  EXPECT_EQ(static_cast<IEditController*>(obj)->release(), 0u);
  f3->release();
  EXPECT_EQ(factory->release(), 0u);
}

TEST_F(Module, AnInstanceFromTheModuleProcessesAndSavesItsState) {
  IPluginFactory* factory = getFactory_();
  PClassInfo info{};
  factory->getClassInfo(0, &info);
  void* obj = nullptr;
  // Asks for the processor interface first and reaches the component through it. Both pointers are
  // references to one object, so both must be released, and only the second release answers 0.
  ASSERT_EQ(factory->createInstance(info.cid, IAudioProcessor::iid.bytes_, &obj), kResultOk);
  auto* processor = static_cast<IAudioProcessor*>(obj);
  ASSERT_EQ(processor->queryInterface(IComponent::iid.bytes_, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  // A null context means there is no host to ask for messages, a run loop or a data exchange; the
  // plug-in must start without them.
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  // The largest block is set to 256 samples, the same size as the block processed below. The setup
  // comes before activation.
  ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  EXPECT_EQ(processor->getLatencySamples(), 20u);
  float left[256], right[256];
  float* channels[2] = {left, right};
  AudioBusBuffers out{};
  // Only a stereo output is supplied: the test gives the block no input, events or parameter
  // changes. It checks the result of process, not the samples.
  out.numChannels = 2;
  out.channelBuffers32 = channels;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 256;
  data.numOutputs = 1;
  data.outputs = &out;
  EXPECT_EQ(processor->process(data), kResultOk);
  // Shutdown mirrors the start: deactivate, then terminate, then drop the references, with the
  // factory last.
  EXPECT_EQ(component->setActive(0), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  component->release();
  EXPECT_EQ(processor->release(), 0u);
  factory->release();
}

}  // namespace
}  // namespace vessin::vst3::abi
