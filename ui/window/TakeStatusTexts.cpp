// The take status texts, word for word, and their transfer into the panel.
#include "ui/window/TakeStatusTexts.h"

#include <cmath>

#include "engine/Take.h"
#include "ui/panel/Panel.h"
#include "ui/window/LiveMath.h"

namespace vessin::ui {
namespace {

std::string decimal(uint32_t n) { return std::to_string(n); }

// "%.2f s" below 10 seconds, else "%.1f s" (also for a value that is not a number).
std::string secondsText(double seconds) { return fixedText(seconds, seconds < 10 ? 2 : 1) + " s"; }

// The loop's length: in bars when the display has bars, else in seconds.
std::string lengthText(const TakeStatus& s) {
  // The test keeps the division away from zero: 32 loop steps at 16 steps per bar give "2 bars".
  // Without bars the take's own length counts, not the loop's; composePlaying shows the difference
  // as REST.
  if (s.stepsPerBar_ > 0) return barsText(s.loopLengthSteps_ / s.stepsPerBar_);
  return secondsText(s.takeLengthSteps_ * s.secondsPerStep_);
}

// "+3 ms of 20", "-3 ms of 20", "0 ms of 20".
std::string pocketText(double offsetMs, double rangeMs) {
  // Rounded before the sign is chosen, so an offset that rounds to 0 gets no plus; a negative one
  // brings its minus from to_string.
  const int64_t a = roundToInt64(offsetMs);
  const int64_t b = roundToInt64(rangeMs);
  return (a > 0 ? "+" : "") + std::to_string(a) + " ms of " + std::to_string(b);
}

// The step rate, and the follower's tempo change when it is not 0: "3.92 Hz +4%".
std::string tempoText(double tempoRatio, double secondsPerStep) {
  // Steps per second, so secondsPerStep must not be 0; composePlaying sees to that. A ratio of
  // 1.04 at 0.265 s per step gives "3.92 Hz +4%".
  const double rate = tempoRatio / secondsPerStep;
  // Two decimals end at 9.995 because from there they would round up to "10.00".
  std::string text = fixedText(rate, rate < 9.995 ? 2 : 1) + " Hz";
  const int64_t t = roundToInt64((tempoRatio - 1.0) * 100.0);
  if (t != 0) text += (t > 0 ? " +" : " ") + std::to_string(t) + "%";
  return text;
}

// Keeps the instruction lines apart from the label rows, so that composeTakeStatus can put them
// last and drop them first on a panel with few rows.
struct RowList {
  std::vector<StatusRow> rows;
  std::vector<std::string> notes;
  void add(std::string label, std::string value) { rows.push_back({std::move(label), std::move(value), {}}); }
  void instructions(const char* first, std::string second) {
    notes.emplace_back(first);
    notes.push_back(std::move(second));
  }
};

void composeOff(const TakeStatus& s, RowList& out) {
  if (s.takeValid_) {
    out.add("TAKE", notesText(static_cast<uint32_t>(s.noteCount_)));
    out.add("LENGTH", lengthText(s));
    out.instructions("Set SEQUENCER to PLAY", "to hear the take.");
  } else {
    out.add("TAKE", "none yet");
    out.instructions("Set SEQUENCER to RECORD", "and play.");
  }
}

void composeArmed(const TakeStatus& s, RowList& out) {
  out.add("WAITING", s.waitingForHost_ ? "for the host" : "for a note");
  // bars_ of 0 means no preset length; composeRecording then tells the player to end the take by
  // hand.
  if (s.stepsPerBar_ > 0 && s.bars_ != 0) out.add("LENGTH", barsText(s.bars_));
  if (s.waitingForHost_) {
    out.instructions("Start the host, then", "play to record.");
  } else if (s.takeValid_) {
    out.instructions("A new take replaces it;", "UNDO brings it back.");
  } else {
    out.instructions("Recording starts on", "your first note.");
  }
}

void composeRecording(const TakeStatus& s, RowList& out) {
  out.add("ELAPSED", secondsText(s.recordPositionSteps_ * s.secondsPerStep_));
  out.add("NOTES", decimal(static_cast<uint32_t>(s.recordedCount_)));
  // With playing false only a DROPPED row can come of this, never FULL.
  addCapacityRow(out.rows, s, false);
  if (s.stepsPerBar_ > 0) {
    if (s.bars_ != 0) {
      out.add("LENGTH", barsText(s.bars_));
      out.instructions("Plays on its own", "after " + barsText(s.bars_) + ".");
    } else {
      out.instructions("Set SEQUENCER to PLAY", "to end the take.");
    }
  } else {
    out.instructions("Recording stops when you", "release the last note.");
  }
}

void composePlaying(const TakeStatus& s, RowList& out) {
  if (s.waitingForHost_) out.add("WAITING", "for the host");
  if (s.followStatus_ != 0 && (s.pocketRangeMs_ > 0 || s.secondsPerStep_ > 0)) {
    // The pocket wins over the tempo. The else branch is reached only with secondsPerStep_ above
    // 0, which tempoText divides by.
    if (s.pocketRangeMs_ > 0) {
      out.add("POCKET", pocketText(s.pocketOffsetMs_, s.pocketRangeMs_));
    } else {
      out.add("TEMPO", tempoText(s.tempoRatio_, s.secondsPerStep_));
    }
    out.add("FOLLOWING", followStateName(s.followStatus_));
  }
  out.add("LOOP", lengthText(s));
  if (!(s.stepsPerBar_ > 0)) {
    const double rest = (s.loopLengthSteps_ - s.takeLengthSteps_) * s.secondsPerStep_;
    // Anything shorter would print as "0.00 s". A loop of 18 steps over a take of 16 at 0.125 s
    // per step shows "0.25 s".
    if (rest >= 0.005) out.add("REST", secondsText(rest));
  }
  out.add("TAKE", notesText(static_cast<uint32_t>(s.noteCount_)));
  addCapacityRow(out.rows, s, true);
  out.add("SYNC", s.takeSynced_ ? "host" : "free");
}

void composeStepEntry(const TakeStatus& s, RowList& out) {
  // The cursor counts from 0 and the player from 1; widening first keeps the addition from
  // overflowing at the largest 32-bit value.
  out.add("STEP", std::to_string(static_cast<int64_t>(s.stepCursor_) + 1));
  // A division of 16 shows "1/16"; with 0 the step is given as time, 0.125 s as "125 ms".
  out.add("LENGTH", s.gridDivision_ != 0 ? "1/" + decimal(static_cast<uint32_t>(s.gridDivision_))
                                         : fixedText(s.secondsPerStep_ * 1000.0, 0) + " ms");
  out.add("NOTES", decimal(static_cast<uint32_t>(s.recordedCount_)));
  addCapacityRow(out.rows, s, false);
  out.instructions("Play a key or chord;", "REST and TIE fill steps.");
}

}  // namespace

// composePlaying adds a FOLLOWING row for every status but 0, so a new state needs a case here or
// its value stays blank.
std::string followStateName(int32_t followState) {
  switch (followState) {
    case 1: return "waiting";
    case 2: return "finding you";
    case 3: return "locked";
    case 4: return "holding";
    case 5: return "easing back";
    default: return {};
  }
}

std::string barsText(double bars) {
  // A length within 0.01 of a whole number counts as whole: 3.995 reads "4 bars", while 2.5 keeps
  // its decimal.
  const double r = std::round(bars);
  if (std::fabs(bars - r) < 0.01) return fixedText(r, 0) + (r == 1 ? " bar" : " bars");
  return fixedText(bars, 1) + " bars";
}

std::string notesText(uint32_t count) { return decimal(count) + (count == 1 ? " note" : " notes"); }

void addCapacityRow(std::vector<StatusRow>& rows, const TakeStatus& s, bool playing) {
  // Lost notes matter more than a filling take, so this returns before the FULL test and at most
  // one row is added.
  if (s.droppedEvents_ != 0) {
    rows.push_back({"DROPPED", notesText(static_cast<uint32_t>(s.droppedEvents_)), {}});
    return;
  }
  // Held in 64 bits so that the products below cannot overflow.
  const uint64_t events = static_cast<uint32_t>(s.eventCount_);
  const uint64_t capacity = static_cast<uint32_t>(s.capacity_);
  // The 90 % test in whole numbers: of 8192 events, 7372 give no row and 7373 give "90%". The
  // percentage rounds down, so "100%" appears only at full capacity, and the capacity test guards
  // the division.
  if (playing && s.takeValid_ && capacity != 0 && events * 10 >= capacity * 9) {
    rows.push_back({"FULL", std::to_string(events * 100 / capacity) + "%", {}});
  }
}

TakeStatusTexts composeTakeStatus(const TakeStatus& s, int32_t labelRows) {
  TakeStatusTexts texts;
  RowList out;
  switch (static_cast<TakeState>(s.state_)) {
    case TakeState::off:
      texts.state = "OFF";
      composeOff(s, out);
      break;
    case TakeState::armed:
    case TakeState::recorded:
      texts.state = "RECORD";
      texts.lamp = true;
      composeArmed(s, out);
      break;
    case TakeState::recording:
      texts.state = "RECORDING";
      texts.lamp = true;
      composeRecording(s, out);
      break;
    case TakeState::playing:
      texts.state = "PLAYING";
      composePlaying(s, out);
      break;
    case TakeState::stepEntry:
      texts.state = "STEP";
      texts.lamp = true;
      composeStepEntry(s, out);
      break;
    // An unknown state leaves the word empty, the lamp dark and every row blank.
    default:
      break;
  }
  // A negative count becomes 0 before the cast, which would otherwise make it huge.
  const size_t n = labelRows > 0 ? static_cast<size_t>(labelRows) : 0;
  for (StatusRow& row : out.rows) {
    if (texts.rows.size() >= n) break;
    texts.rows.push_back(std::move(row));
  }
  for (std::string& line : out.notes) {
    if (texts.rows.size() >= n) break;
    texts.rows.push_back({{}, {}, std::move(line)});
  }
  // Pads with blank rows, so that applyTakeStatus overwrites what a longer block left in the
  // panel.
  texts.rows.resize(n);
  return texts;
}

void applyTakeStatus(Panel& panel, const TakeStatusTexts& texts) {
  panel.setText("state", texts.state, false);
  panel.setText("lamp", texts.lamp ? "on" : "", false);
  for (size_t i = 0; i < texts.rows.size(); ++i) {
    const StatusRow& row = texts.rows[i];
    const std::string label = "label" + std::to_string(i), value = "value" + std::to_string(i);
    if (!row.note.empty()) {
      panel.setText(label, row.note, true);
      // Clears the value an ordinary row may have left beside this label.
      panel.setText(value, "", false);
    } else {
      // Blank padding rows also come here and empty both texts.
      panel.setText(label, row.label, false);
      panel.setText(value, row.value, false);
    }
  }
}

}  // namespace vessin::ui
