// panel_render's window scenarios: each builds a PanelWindow on the off-screen platform window,
// feeds it as a wrapper would and writes the composited window.
#include "tools/WindowScenarios.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "params/ParamTable.h"
#include "ui/platform/OffscreenWindow.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowSizes.h"

namespace vessin::tools {
namespace {

using ui::OffscreenWindow;
using ui::Panel;
using ui::PanelWindow;

// Puts a panel window into a named state and writes what it draws to a PNG. renderWindowScenario
// looks the name up in a table, builds a Host of default values and a PanelWindow on an off-screen
// platform window, and hands both to the scenario function. That function pushes values, then
// takes, then a status snapshot into the window, and may follow with mouse clicks or typing.
// Several scenarios build on others, so a change to the playing scene also changes the bank list,
// naming and factory ones. Drawing happens once, after the scenario has returned.
struct Note {
  double start, end;
  int pitch;
};

// A take of these notes (steps), events in time order with note offs first at equal times.
Take takeOf(const std::vector<Note>& notes, double endSteps, bool synced, uint64_t generation) {
  // Times are rounded to whole ticks, and both events of a note carry its index as their ordinal,
  // so an off can be paired with its on even when two notes share a pitch.
  Take t;
  uint32_t ordinal = 0;
  for (const Note& n : notes) {
    const auto ticks = [](double steps) { return static_cast<int64_t>(std::llround(steps * kTicksPerStep)); };
    t.events_.push_back({ticks(n.start), ordinal, TakeEvent::noteOn, static_cast<uint8_t>(n.pitch), 96, 0});
    t.events_.push_back({ticks(n.end), ordinal, TakeEvent::noteOff, static_cast<uint8_t>(n.pitch), 0, 0});
    ++ordinal;
  }
  // In the phrase, 64 ends at step 2 where 67 starts, so its off is placed before that on. The
  // stable sort keeps chord notes, which tie on time and type, in list order.
  std::stable_sort(t.events_.begin(), t.events_.end(), [](const TakeEvent& a, const TakeEvent& b) {
    if (a.time_ != b.time_) return a.time_ < b.time_;
    return a.type_ == TakeEvent::noteOff && b.type_ != TakeEvent::noteOff;
  });
  // The counts are taken here, once; a caller that adds events afterwards has to raise count_
  // itself, as recording does.
  t.count_ = static_cast<uint32_t>(t.events_.size());
  t.noteCount_ = static_cast<int32_t>(notes.size());
  t.endTick_ = static_cast<int64_t>(endSteps * kTicksPerStep);
  t.synced_ = synced ? 1 : 0;
  t.valid_ = 1;
  t.generation_ = generation;
  return t;
}

// A two-bar phrase of chords and runs.
std::vector<Note> phrase() {
  return {{0, 2, 60},   {0, 2, 64},     {2, 3, 67},   {3, 4, 69},   {4, 7, 72},   {8, 9, 71},
          {9, 10, 69},  {10, 12, 67},   {12, 14, 64}, {14, 15, 62}, {16, 18, 60}, {16, 18, 65},
          {18, 19, 69}, {19.5, 21, 72}, {22, 24, 74}, {24, 26, 72}, {26, 28, 69}, {28, 30.5, 67}};
}

// A host that answers the panel's values and refuses nothing.
struct Host {
  // Holds normalized values, the form getParam_ returns; set converts from plain ones.
  std::array<double, kParamCount> values{};
  Host() {
    for (int32_t id = 0; id < kParamCount; ++id) values[static_cast<size_t>(id)] = paramTable[id].defaultNormalized();
  }
  void set(ParamId id, double plain) { values[static_cast<size_t>(id)] = paramTable[id].toNormalized(plain); }
  // The callback keeps a pointer to this Host, so the Host must stay where it is and outlive the
  // window that receives the result. Edits, commands and take changes are dropped, so clicks in a
  // scenario never alter these values.
  ui::WindowHost windowHost(ui::WindowState state) {
    ui::WindowHost h;
    h.getParam_ = [this](ParamId id) { return values[static_cast<size_t>(id)]; };
    h.editParam_ = [](ParamId, double, ui::Panel::Gesture) {};
    h.command_ = [](const std::string&) {};
    h.editTake_ = [](const Take&) {};
    h.window_ = state;
    h.requestResize_ = [](int, int) { return true; };
    return h;
  }
};

// Fills in what follows from the take and leaves positions, loop length and grid to the scenario.
// Scenarios with no finished take pass an empty one.
TakeStatus statusOf(TakeState state, const Take& take) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(state);
  s.takeValid_ = take.valid_;
  s.takeSynced_ = take.synced_;
  s.noteCount_ = take.noteCount_;
  s.eventCount_ = static_cast<int32_t>(take.count_);
  s.capacity_ = static_cast<int32_t>(kMaxTakeEvents);
  // 0.125 s is a sixteenth note at 120 beats per minute: 60 / 120 / 4.
  s.secondsPerStep_ = 0.125;
  return s;
}

// The take ends at step 31 but loops over 32, so the last step of the loop is empty.
void playing(PanelWindow& w, Host&, OffscreenWindow& os, DisplaySnapshot& snap) {
  const Take take = takeOf(phrase(), 31, false, 5);
  w.setTakes(take, Take{});
  TakeStatus& s = snap.status_;
  s = statusOf(TakeState::playing, take);
  s.takeLengthSteps_ = 31;
  s.loopLengthSteps_ = 32;
  s.playPositionSteps_ = 9.5;
  s.tempoRatio_ = 1.03;
  s.followStatus_ = 3;
  // The accents carry the take's generation and event count, here 5 and 36 for the 18 notes, with
  // one value between -0.8 and 0.8 for each event.
  snap.accents_.sequence_ = take.generation_;
  snap.accents_.count_ = take.count_;
  for (uint32_t i = 0; i < take.count_; ++i) snap.accents_.accents_[i] = std::sin(0.7 * i) * 0.8f;
  // Played groups of the last bar, matched but for one.
  FollowLog& log = snap.followLog_;
  // Three loops of 32 steps have passed, which puts the play position at 96 + 9.5 = 105.5 steps.
  const double loops = 3 * 32;
  log.playPosition_ = (loops + 9.5) * kTicksPerStep;
  const double played[][2] = {{28, 67}, {0, 60}, {2, 67}, {3, 69}, {4, 72}, {8.4, 71}};
  log.count_ = 6;
  for (int i = 0; i < 6; ++i) {
    const double pos = played[i][0];
    log.entries_[i].loopPosition_ = pos * kTicksPerStep;
    // A group past step 20 belongs to the previous pass: 28 becomes 96 - 32 + 28 = 92, while 0
    // becomes 96. The absolute positions therefore rise through the list although the loop
    // positions wrap.
    log.entries_[i].absolutePosition_ = (pos > 20 ? loops - 32 + pos : loops + pos) * kTicksPerStep;
    log.entries_[i].note_ = static_cast<uint8_t>(played[i][1]);
    log.entries_[i].matched_ = i == 5 ? 0 : 1;
  }
  os.setTime(10.0);
  w.setDisplaySnapshot(s, snap.accents_, log);
}

// A synced take in the middle of its second bar. The value is set in the host and also sent to the
// window, so that the two agree.
void pocket(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  host.set(seqSync, 1);
  w.setParam(seqSync, host.values[seqSync]);
  const Take take = takeOf(phrase(), 32, true, 9);
  w.setTakes(take, Take{});
  TakeStatus& s = snap.status_;
  s = statusOf(TakeState::playing, take);
  s.takeLengthSteps_ = 32;
  s.loopLengthSteps_ = 32;
  s.playPositionSteps_ = 20.25;
  s.stepsPerBar_ = 16;
  s.stepsPerBeat_ = 4;
  s.gridDivision_ = 16;
  s.followStatus_ = 2;
  s.pocketOffsetMs_ = 6.4;
  s.pocketRangeMs_ = 15;
  s.syncedPocketMs_ = 15;
  os.setTime(10.0);
  w.setDisplaySnapshot(s, snap.accents_, snap.followLog_);
}

void recording(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  host.set(seqSync, 1);
  host.set(seqMode, 2);
  w.setParam(seqSync, host.values[seqSync]);
  w.setParam(seqMode, host.values[seqMode]);
  std::vector<Note> notes = phrase();
  // Keeps the first 12 notes, which end by step 18, so the held note at step 21 can be appended
  // without sorting again.
  notes.resize(12);
  Take rec = takeOf(notes, 0, true, 0);
  rec.events_.push_back({21 * kTicksPerStep, 99, TakeEvent::noteOn, 74, 90, 0});  // still held
  rec.count_ += 1;
  // takeOf marks its result valid, but this one is still being recorded and goes in as the second
  // argument of setTakes, with an empty take as the first.
  rec.valid_ = 0;
  w.setTakes(Take{}, rec);
  TakeStatus& s = snap.status_;
  s = statusOf(TakeState::recording, Take{});
  // Twelve finished notes plus the one still held.
  s.recordedCount_ = 13;
  s.recordPositionSteps_ = 22.3;
  s.loopLengthSteps_ = 32;
  s.stepsPerBar_ = 16;
  s.stepsPerBeat_ = 4;
  s.gridDivision_ = 16;
  os.setTime(10.0);
  w.setDisplaySnapshot(s, snap.accents_, snap.followLog_);
}

// The entered notes go in as the recording, with no finished take beside them, and the cursor
// stands at step 24, the end given to takeOf.
void stepEntry(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  host.set(seqTiming, 2);
  w.setParam(seqTiming, host.values[seqTiming]);
  std::vector<Note> notes = phrase();
  notes.resize(16);
  const Take rec = takeOf(notes, 24, true, 0);
  w.setTakes(Take{}, rec);
  TakeStatus& s = snap.status_;
  s = statusOf(TakeState::stepEntry, Take{});
  s.recordedCount_ = 24;
  s.stepCursor_ = 24;
  s.gridDivision_ = 16;
  s.stepsPerBar_ = 16;
  s.stepsPerBeat_ = 4;
  os.setTime(10.0);
  w.setDisplaySnapshot(s, snap.accents_, snap.followLog_);
}

void about(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  stepEntry(w, host, os, snap);
  const float scale = w.drawScale();
  // The click goes to a fixed panel point, multiplied by the draw scale: at 1.5 it lands on (1668,
  // 33). If the control there moves, these numbers must move with it.
  os.pressMouse(1112 * scale, 22 * scale);
  os.releaseMouse(1112 * scale, 22 * scale);
}

// A click at panel coordinates.
void clickPanel(PanelWindow& w, OffscreenWindow& os, float x, float y) {
  const float scale = w.drawScale();
  os.pressMouse(x * scale, y * scale);
  os.releaseMouse(x * scale, y * scale);
}

// The bank list opened by a click on the bank name, over a recorded take.
void bankList(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  playing(w, host, os, snap);
  float x = 0, y = 0, width = 0, height = 0;
  // Asks the panel for the rectangle, so the click follows the bank name in either layout.
  w.panel().hotspotRect("bank", x, y, width, height);
  clickPanel(w, os, x + width / 2, y + height / 2);
}

// A name being typed: a patch to store into the first bank of the folder, or, with none there,
// a new bank. Nothing is stored.
void naming(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  bankList(w, host, os, snap);
  const Panel& panel = w.panel();
  // The choice is made after bankList has run, because it reads the names the panel holds at that
  // point.
  const bool hasBank = panel.bankListNames_.size() > 2;
  float x = 0, y = 0;
  // With a bank present the click selects row 1 and the store button follows; otherwise it goes to
  // the row at bankListGroupStart_.
  panel.bankListRow(hasBank ? 1 : panel.bankListGroupStart_, x, y);
  clickPanel(w, os, x + 10, y - 4);
  if (hasBank) {
    for (const ui::PanelControl& c : panel.controls_) {
      if (c.kind == ui::kButton && c.name == "store") clickPanel(w, os, c.x, c.y);
    }
  }
  os.typeText(hasBank ? "Warm pad" : "My sounds");
}

// The selected factory patch recalled (the compact layout's RECALL button, the standard layout's
// recall switch flicked down) while the sequencer plays a take: the window as the README shows it.
void factory(PanelWindow& w, Host& host, OffscreenWindow& os, DisplaySnapshot& snap) {
  // Sequencer mode is set before the take arrives, and the recall comes last, on a window that
  // already shows playback.
  host.set(seqMode, 1);
  w.setParam(seqMode, host.values[seqMode]);
  playing(w, host, os, snap);
  const float scale = w.drawScale();
  for (const ui::PanelControl& c : w.panel().controls_) {
    if (c.kind == ui::kButton && c.name == "recall") clickPanel(w, os, c.x, c.y);
    if (c.kind == ui::kSwitch && c.key == "recall") {
      os.pressMouse(c.x * scale, c.y * scale);
      // Releasing at twice the flick distance from the centre makes the drag long enough to count
      // as a downward flick rather than a click.
      os.releaseMouse(c.x * scale, (c.y + 2 * c.flick) * scale);
    }
  }
}

using Scenario = void (*)(PanelWindow&, Host&, OffscreenWindow&, DisplaySnapshot&);

struct Named {
  const char* name;
  Scenario run;
};
// The order here is the order in which windowScenarios returns the names.
constexpr Named kScenarios[] = {
    {"playing", playing}, {"pocket", pocket},     {"recording", recording}, {"step", stepEntry},
    {"about", about},     {"banks", bankList},    {"naming", naming},       {"factory", factory}};

}  // namespace

std::vector<std::string> windowScenarios() {
  std::vector<std::string> names;
  for (const Named& s : kScenarios) names.emplace_back(s.name);
  return names;
}

bool renderWindowScenario(const std::string& name, int layout, float scale, const std::string& path,
                          std::string& size, std::string& error) {
  // The lookup comes first, so an unknown name fails before any window is built.
  const auto it = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                               [&](const Named& s) { return name == s.name; });
  if (it == std::end(kScenarios)) {
    error = "unknown scenario " + name;
    return false;
  }
  try {
    Host host;
    auto platform = std::make_unique<OffscreenWindow>();
    // The window takes ownership of the platform object below; this reference keeps access to it,
    // since moving the unique_ptr does not move the object. The Host is declared earlier so that
    // it is destroyed after the window that calls it.
    OffscreenWindow& os = *platform;
    PanelWindow window(host.windowHost({static_cast<uint8_t>(layout), scale}), std::move(platform));
    int parent = 0;
    window.attach(&parent);
    auto snap = std::make_unique<DisplaySnapshot>();
    it->run(window, host, os, *snap);
    // Everything the scenario changed has to be drawn before the pixels are written.
    os.renderAll();
    if (!os.writePng(path)) {
      error = "cannot write " + path;
      return false;
    }
    size = std::to_string(os.pixelWidth()) + " x " + std::to_string(os.pixelHeight());
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace vessin::tools
