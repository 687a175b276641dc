// Writes the fuzz targets' seed corpora: valid inputs made by the code itself, so that they follow
// every change of the formats. A VST3 instance in the fake host records a take (a recording
// message, the committed take, display blocks while recording and while the take plays, the saved
// component state); a CLAP instance records one too and saves its state with a user bank's
// selection and the compact layout; beside them default states, window blocks, bank texts and
// presetter chunks, and the two embedded panel descriptions as the build generated them.
// Usage: fuzz_seeds <folder>; each target's seeds go into a subfolder named after the target.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "params/ParamTable.h"
#include "presetter/BankFile.h"
#include "presetter/FactoryBank.h"
#include "presetter/PresetterState.h"
#include "tests/clap/FakeHost.h"
#include "tests/fuzz/Vst3MessagesInput.h"
#include "tests/support/StateTakes.h"
#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"
#include "ui/canvas/Resources.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowState.h"

namespace {

using namespace vessin;
using namespace vessin::fuzz;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;


class Seeds {
 public:
  explicit Seeds(fs::path root) : root_(std::move(root)) {}

  // The first seed of a target empties its folder, so that no seed of an earlier run stays behind.
  void write(const char* target, const char* name, const void* bytes, size_t size) {
    const fs::path folder = root_ / target;
    if (cleared_.insert(target).second) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error(std::string("cannot write seed ") + target + "/" + name);
  }
  void write(const char* target, const char* name, const Bytes& bytes) {
    write(target, name, bytes.data(), bytes.size());
  }
  void write(const char* target, const char* name, std::string_view text) {
    write(target, name, text.data(), text.size());
  }

 private:
  fs::path root_;
  std::set<std::string> cleared_;
};

Bytes prefixed(uint8_t first, const Bytes& payload) {
  Bytes b{first};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// ---- VST3 ---------------------------------------------------------------------------------------

struct Vst3Session {
  Bytes recording, take, recordingBlock, playingBlock, state;
};

// Seq Mode Record with free timing: three overlapping notes and a switch to mono are recorded (the
// take ends when the last key is released), then the take plays while the keyboard plays along.
Vst3Session recordVst3() {
  using namespace vessin::vst3;
  using namespace vessin::vst3::test;
  Instance plugin;
  plugin.activate(48000.0, 512);
  FakeRunLoop& loop = *plugin.host_->runLoop_;
  FakeDataExchange& exchange = *plugin.host_->dataExchange_;
  ControllerInspector controller(plugin.controller_.get());
  const auto run = [&](auto&& fill) {
    Block block(512);
    fill(block);
    block.run(plugin.processor_.get());
  };
  const auto idle = [](Block&) {};
  const auto lastBlock = [&] {
    if (exchange.sent_.empty()) throw std::runtime_error("no display block was sent");
    return exchange.sent_.back();
  };
  Vst3Session s;
  run([](Block& b) {
    b.in_->add(seqSync, 0, 0.0);
    b.in_->add(seqMode, 0, 1.0);
    b.in_->add(followPull, 0, 1.0);
    b.in_->add(listenAccent, 0, 1.0);
  });
  run([](Block& b) { b.events_->noteOn(0, 60, 0.8f); });
  for (int i = 0; i < 8; ++i) run(idle);
  run([](Block& b) {
    b.events_->noteOn(0, 64, 0.6f);
    b.in_->add(keyboardMode, 10, 1.0);
    b.events_->noteOff(20, 60);
  });
  for (int i = 0; i < 8; ++i) run(idle);
  run([](Block& b) { b.events_->noteOn(300, 67, 1.0f); });
  loop.fire(66);
  s.recording = writeTakeBlob(controller.recording());
  s.recordingBlock = lastBlock();
  for (int i = 0; i < 8; ++i) run(idle);
  run([](Block& b) {
    b.events_->noteOff(0, 64);
    b.events_->noteOff(1, 67);
  });
  loop.fire(66);
  s.take = writeTakeBlob(controller.take());
  run([](Block& b) { b.in_->add(seqMode, 0, 0.5); });
  for (int i = 0; i < 60; ++i) {
    run([i](Block& b) {
      if (i % 9 == 0) b.events_->noteOn(40, static_cast<int16_t>(60 + i % 5), 0.9f);
      if (i % 9 == 4) b.events_->noteOff(0, static_cast<int16_t>(60 + (i - 4) % 5));
    });
  }
  s.playingBlock = lastBlock();
  s.state = componentState(plugin.component_.get());
  if (controller.take().noteCount_ != 3 || controller.recording().count_ == 0)
    throw std::runtime_error("the VST3 recording went wrong");
  return s;
}

void writeVst3(Seeds& seeds) {
  using namespace vessin::vst3;
  using namespace vessin::vst3::test;
  const Vst3Session s = recordVst3();
  Instance fresh({}, false);
  const Bytes defaults = componentState(fresh.component_.get());
  {
    const Bytes blob = writeTakeBlob(statetest::takeWithEveryFieldSet());
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(makeState(5, defaultPairs(), &blob)));
    Instance loaded({}, false);
    if (loaded.component_->setState(stream.get()) != kResultOk) throw std::runtime_error("cannot load a take");
    seeds.write("vst3_component_state", "every-take-field.state", componentState(loaded.component_.get()));
  }
  seeds.write("vst3_component_state", "default.state", defaults);
  seeds.write("vst3_component_state", "recorded.state", s.state);

  Controller& controller = ControllerInspector(fresh.controller_.get()).controller();
  seeds.write("vst3_controller_state", "default.controller", controllerState(fresh.controller_.get()));
  controller.presetterChanged({"MY BANK", 7, 1});
  controller.windowChanged({1, 1.5f});
  seeds.write("vst3_controller_state", "compact.controller", controllerState(fresh.controller_.get()));
  seeds.write("vst3_controller_state", "default.state", defaults);
  seeds.write("vst3_controller_state", "recorded.state", s.state);

  seeds.write("vst3_messages", "take-empty", Bytes{takeMessage});
  seeds.write("vst3_messages", "take", prefixed(takeMessage, s.take));
  seeds.write("vst3_messages", "recording", prefixed(recordingMessage, s.recording));
  seeds.write("vst3_messages", "edit", prefixed(editMessage, s.take));
  seeds.write("vst3_messages", "block-recording", prefixed(displayBlock, s.recordingBlock));
  seeds.write("vst3_messages", "message-playing", prefixed(displayMessage, s.playingBlock));
  seeds.write("vst3_messages", "poll", Bytes{pollMessage});

  seeds.write("take_blob", "recorded", s.take);
  seeds.write("take_blob", "recording", s.recording);
  seeds.write("take_blob", "every-field", writeTakeBlob(statetest::takeWithEveryFieldSet()));
}

// ---- CLAP ---------------------------------------------------------------------------------------

void writeClap(Seeds& seeds) {
  using namespace vessin::clapplugin::test;
  FakeHost host;
  {
    PluginInstance fresh(host);
    seeds.write("clap_state", "default.state", fresh.save());
  }
  PluginInstance plugin(host);
  plugin.activate(48000.0);
  const auto run = [&](auto&& fill) {
    AudioBlock block(512);
    fill(block.in_);
    plugin.process(block);
  };
  // Host values of stepped parameters are plain: Seq Mode 2 is Record, Seq Sync 0 is free.
  run([](InputEvents& in) {
    in.param(0, seqSync, 0.0);
    in.param(0, seqMode, 2.0);
  });
  run([](InputEvents& in) { in.noteOn(0, 62, 0.7); });
  for (int i = 0; i < 6; ++i) run([](InputEvents&) {});
  run([](InputEvents& in) { in.noteOn(100, 69, 0.9); });
  for (int i = 0; i < 6; ++i) run([](InputEvents&) {});
  run([](InputEvents& in) {
    in.noteOff(0, 62);
    in.noteOff(5, 69);
  });
  run([](InputEvents&) {});
  plugin.deactivate();
  const ui::WindowHost window = plugin.object().windowHost();
  window.presetterChanged_({"MY BANK", 12, 1});
  window.windowChanged_({1, 1.25f});
  const Bytes state = plugin.save();
  if (state.size() <= 703) throw std::runtime_error("the CLAP recording went wrong");
  seeds.write("clap_state", "recorded.state", state);
}

// ---- the window, the presetter and the panel -------------------------------------------------------

void writeWindowAndPresetter(Seeds& seeds) {
  for (const auto& [name, state] : {std::pair{"standard-1.0", ui::WindowState{0, 1.0f}},
                                    std::pair{"compact-1.5", ui::WindowState{1, 1.5f}},
                                    std::pair{"standard-1.25", ui::WindowState{0, 1.25f}}}) {
    const auto block = ui::encodeWindowState(state);
    seeds.write("window_state", name, block.data(), block.size());
  }
  seeds.write("panel_description", "standard.txt", ui::standard_txt, static_cast<size_t>(ui::standard_txt_size));
  seeds.write("panel_description", "compact.txt", ui::compact_txt, static_cast<size_t>(ui::compact_txt_size));

  seeds.write("presetter_state", "default", ui::encodePresetterState({}));
  seeds.write("presetter_state", "user", ui::encodePresetterState({"MY BANK", 99, 1}));
  ui::Bank bank = ui::factoryBank();
  bank.name_ = "SEED";
  seeds.write("bank_text", "factory-patches.txt", ui::writeBankText(bank));
  ui::Bank small;
  small.name_ = "SMALL";
  small.slots_[3] = ui::factoryPatch(77);
  small.slots_[3].name_ = "ONE PATCH";
  seeds.write("bank_text", "one-patch.txt", ui::writeBankText(small));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  try {
    Seeds seeds(argv[1]);
    writeVst3(seeds);
    writeClap(seeds);
    writeWindowAndPresetter(seeds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
