// The take status texts: the state word, lamp, rows and instruction lines composed from a
// TakeStatus, word for word, and the small text rules they are made of.
#include "ui/window/TakeStatusTexts.h"

#include "engine/Take.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

using namespace vessin;
using namespace vessin::ui;

namespace {

// Fields not set here keep their TakeStatus defaults, so each test sets just what its expected
// rows depend on. The capacity matters to the FULL row alone among these checks: with 8192, nine
// tenths lies between 7372 and 7373 events.
TakeStatus status(TakeState state) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(state);
  s.capacity_ = 8192;
  return s;
}

// The rows as "LABEL=value" or "~note" strings, empty rows as "".
std::vector<std::string> flat(const TakeStatusTexts& t) {
  std::vector<std::string> out;
  for (const StatusRow& r : t.rows) {
    if (!r.note.empty()) {
      out.push_back("~" + r.note);
    } else if (!r.label.empty()) {
      out.push_back(r.label + "=" + r.value);
    } else {
      out.push_back("");
    }
  }
  return out;
}

using Rows = std::vector<std::string>;

}  // namespace

TEST(TakeStatusText, BarsAndNotes) {
  EXPECT_EQ(barsText(1.0), "1 bar");
  // Lengths within 0.004 of a whole number, here and in the next line, read as whole. The singular
  // follows the rounded number, so 0.996 is "1 bar" while 0.5 stays plural.
  EXPECT_EQ(barsText(0.996), "1 bar");
  EXPECT_EQ(barsText(2.004), "2 bars");
  EXPECT_EQ(barsText(2.5), "2.5 bars");
  EXPECT_EQ(barsText(0.5), "0.5 bars");
  EXPECT_EQ(barsText(4), "4 bars");
  EXPECT_EQ(notesText(0), "0 notes");
  EXPECT_EQ(notesText(1), "1 note");
  EXPECT_EQ(notesText(12), "12 notes");
}

TEST(TakeStatusText, NumbersIgnoreTheProcessLocale) {
  // Hosts may run with a comma-decimal locale; the texts keep their points.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied before the next setlocale call, which may overwrite the string that the query returned.
  const std::string saved = old ? old : "C";
  // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  EXPECT_EQ(barsText(2.5), "2.5 bars");
  TakeStatus s = status(TakeState::recording);
  s.recordPositionSteps_ = 95;
  s.secondsPerStep_ = 0.1;
  // 95 steps x 0.1 s = 9.5 s; a value with decimals is needed, since a whole number would look the
  // same under either locale.
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[0], "ELAPSED=9.50 s");
  // The checks above are EXPECTs, which carry on after a mismatch, so the saved locale is put back
  // for later tests in this process even when one fails.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TakeStatusText, OffWithoutAndWithATake) {
  TakeStatusTexts t = composeTakeStatus(status(TakeState::off), 6);
  EXPECT_EQ(t.state, "OFF");
  EXPECT_FALSE(t.lamp);
  // Short lists are padded with empty rows up to the requested count, so the comparison also
  // proves that nothing extra follows the hint.
  EXPECT_EQ(flat(t), (Rows{"TAKE=none yet", "~Set SEQUENCER to RECORD", "~and play.", "", "", ""}));

  TakeStatus s = status(TakeState::off);
  s.takeValid_ = 1;
  s.noteCount_ = 1;
  s.loopLengthSteps_ = 32;
  s.stepsPerBar_ = 16;
  EXPECT_EQ(flat(composeTakeStatus(s, 6)),
            (Rows{"TAKE=1 note", "LENGTH=2 bars", "~Set SEQUENCER to PLAY", "~to hear the take.", "", ""}));
  s.stepsPerBar_ = 0;  // free: the take's length in seconds
  s.takeLengthSteps_ = 30;
  s.secondsPerStep_ = 0.5;
  // 30 x 0.5 = 15.0 s. The loop length is still 32 steps and would give 16.0 s, so this tells the
  // two fields apart.
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[1], "LENGTH=15.0 s");
}

TEST(TakeStatusText, ArmedAndRecorded) {
  TakeStatus s = status(TakeState::armed);
  s.waitingForHost_ = 1;
  s.stepsPerBar_ = 16;
  s.bars_ = 4;
  s.takeValid_ = 1;  // waiting for the host wins over the replace hint
  TakeStatusTexts t = composeTakeStatus(s, 6);
  EXPECT_EQ(t.state, "RECORD");
  EXPECT_TRUE(t.lamp);
  EXPECT_EQ(flat(t), (Rows{"WAITING=for the host", "LENGTH=4 bars", "~Start the host, then", "~play to record.", "",
                           ""}));
  s.waitingForHost_ = 0;
  // Recorded shares the armed rows. The take is still valid, so with the host running the replace
  // hint can now appear.
  s.state_ = static_cast<uint8_t>(TakeState::recorded);
  EXPECT_EQ(flat(composeTakeStatus(s, 6)), (Rows{"WAITING=for a note", "LENGTH=4 bars", "~A new take replaces it;",
                                                 "~UNDO brings it back.", "", ""}));
  s.takeValid_ = 0;
  // Zero bars drops the LENGTH row, and the hint moves up instead of leaving a gap.
  s.bars_ = 0;
  EXPECT_EQ(flat(composeTakeStatus(s, 6)),
            (Rows{"WAITING=for a note", "~Recording starts on", "~your first note.", "", "", ""}));
}

TEST(TakeStatusText, Recording) {
  TakeStatus s = status(TakeState::recording);
  s.secondsPerStep_ = 0.1;
  s.recordPositionSteps_ = 95;  // 9.5 s
  s.recordedCount_ = 7;
  TakeStatusTexts t = composeTakeStatus(s, 6);
  EXPECT_EQ(t.state, "RECORDING");
  EXPECT_TRUE(t.lamp);
  EXPECT_EQ(flat(t), (Rows{"ELAPSED=9.50 s", "NOTES=7", "~Recording stops when you", "~release the last note.", "",
                           ""}));
  s.recordPositionSteps_ = 123.4;  // 12.34 s
  // Times keep three digits: 9.5 s prints as 9.50, 12.34 s as 12.3.
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[0], "ELAPSED=12.3 s");

  s.stepsPerBar_ = 16;
  s.bars_ = 2;
  s.droppedEvents_ = 3;
  EXPECT_EQ(flat(composeTakeStatus(s, 6)), (Rows{"ELAPSED=12.3 s", "NOTES=7", "DROPPED=3 notes", "LENGTH=2 bars",
                                                 "~Plays on its own", "~after 2 bars."}));
  // The steps per bar stay at 16, so this is open-ended recording in bars, which PLAY ends; with
  // zero steps per bar, the first case above, releasing the last note ends it.
  s.bars_ = 0;
  s.droppedEvents_ = 0;
  EXPECT_EQ(flat(composeTakeStatus(s, 6)),
            (Rows{"ELAPSED=12.3 s", "NOTES=7", "~Set SEQUENCER to PLAY", "~to end the take.", "", ""}));
}

TEST(TakeStatusText, PlayingFollowedFreeTake) {
  TakeStatus s = status(TakeState::playing);
  s.takeValid_ = 1;
  s.noteCount_ = 9;
  s.eventCount_ = 18;
  s.secondsPerStep_ = 0.2656;
  // TEMPO is the ratio over the step time, 1.04 / 0.2656 = 3.92 Hz, and the percentage is the
  // ratio's distance from 1.
  s.tempoRatio_ = 1.04;
  s.followStatus_ = 3;
  s.loopLengthSteps_ = 16;
  // LOOP covers the take's own 15 steps, 15 x 0.2656 = 3.98 s; the step left up to 16 shows only
  // as REST. The tempo ratio scales neither.
  s.takeLengthSteps_ = 15;
  TakeStatusTexts t = composeTakeStatus(s, 6);
  EXPECT_EQ(t.state, "PLAYING");
  EXPECT_FALSE(t.lamp);
  // REST = 1 step x 0.2656 s; the six rows end with TAKE and SYNC.
  EXPECT_EQ(flat(t), (Rows{"TEMPO=3.92 Hz +4%", "FOLLOWING=locked", "LOOP=3.98 s", "REST=0.27 s", "TAKE=9 notes",
                           "SYNC=free"}));
  s.tempoRatio_ = 0.97;
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[0], "TEMPO=3.65 Hz -3%");
  // A ratio of exactly 1 drops the percentage instead of printing +0%.
  s.tempoRatio_ = 1.0;
  s.secondsPerStep_ = 0.1;
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[0], "TEMPO=10.0 Hz");

  // The compact layout's four rows: the later rows are left out.
  s.tempoRatio_ = 1.04;
  s.secondsPerStep_ = 0.2656;
  EXPECT_EQ(flat(composeTakeStatus(s, 4)), (Rows{"TEMPO=3.92 Hz +4%", "FOLLOWING=locked", "LOOP=3.98 s", "REST=0.27 s"}));

  // No follow row without a follow state; waiting for the host comes first.
  s.followStatus_ = 0;
  s.waitingForHost_ = 1;
  // The take now fills the loop, so REST disappears and LOOP becomes 16 x 0.2656 = 4.25 s.
  s.takeLengthSteps_ = 16;
  EXPECT_EQ(flat(composeTakeStatus(s, 6)),
            (Rows{"WAITING=for the host", "LOOP=4.25 s", "TAKE=9 notes", "SYNC=free", "", ""}));
}

TEST(TakeStatusText, PlayingSyncedTakeInThePocket) {
  TakeStatus s = status(TakeState::playing);
  s.takeValid_ = 1;
  s.takeSynced_ = 1;
  s.stepsPerBar_ = 16;
  s.loopLengthSteps_ = 64;
  s.secondsPerStep_ = 0.125;
  s.followStatus_ = 2;
  s.pocketRangeMs_ = 20;
  const struct {
    double offset;
    const char* text;
  } cases[] = {{3.4, "POCKET=+3 ms of 20"}, {-2.6, "POCKET=-3 ms of 20"}, {0.0, "POCKET=0 ms of 20"}};
  for (const auto& c : cases) {
    s.pocketOffsetMs_ = c.offset;
    const Rows rows = flat(composeTakeStatus(s, 6));
    EXPECT_EQ(rows[0], c.text);
    EXPECT_EQ(rows[1], "FOLLOWING=finding you");
    EXPECT_EQ(rows[2], "LOOP=4 bars");  // no REST row with bars
    EXPECT_EQ(rows[4], "SYNC=host");
  }
}

TEST(TakeStatusText, CapacityRow) {
  TakeStatus s = status(TakeState::playing);
  s.takeValid_ = 1;
  s.loopLengthSteps_ = 16;
  s.stepsPerBar_ = 16;
  s.eventCount_ = 7373;  // 7373 x 10 >= 8192 x 9
  std::vector<StatusRow> rows;
  addCapacityRow(rows, s, true);
  // ASSERT stops the test here, because the next line would read past the end of an empty vector.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label + "=" + rows[0].value, "FULL=90%");
  rows.clear();
  // 73720 is below 73728, so there is no row, although 7372 of 8192 would also round to 90%.
  s.eventCount_ = 7372;
  addCapacityRow(rows, s, true);
  EXPECT_TRUE(rows.empty());
  s.eventCount_ = 8192;
  addCapacityRow(rows, s, false);  // not playing: no FULL row
  EXPECT_TRUE(rows.empty());
  s.droppedEvents_ = 1;
  for (TakeState state : {TakeState::recording, TakeState::playing, TakeState::stepEntry}) {
    s.state_ = static_cast<uint8_t>(state);
    const Rows all = flat(composeTakeStatus(s, 6));
    // The row's place differs between states, so it is searched for. The cast makes the message
    // print a number instead of a character.
    EXPECT_NE(std::find(all.begin(), all.end(), "DROPPED=1 note"), all.end()) << int(s.state_);
  }
}

TEST(TakeStatusText, StepEntryAndUnknownState) {
  TakeStatus s = status(TakeState::stepEntry);
  s.gridDivision_ = 16;
  s.recordedCount_ = 0;
  TakeStatusTexts t = composeTakeStatus(s, 6);
  EXPECT_EQ(t.state, "STEP");
  EXPECT_TRUE(t.lamp);
  // STEP counts from one, so an entry with no notes yet already shows 1.
  EXPECT_EQ(flat(t), (Rows{"STEP=1", "LENGTH=1/16", "NOTES=0", "~Play a key or chord;", "~REST and TIE fill steps.",
                           ""}));
  s.gridDivision_ = 0;
  s.secondsPerStep_ = 0.125;
  // Without a grid division the step's own time is shown, 0.125 s as 125 ms.
  EXPECT_EQ(flat(composeTakeStatus(s, 6))[1], "LENGTH=125 ms");

  // A byte outside the known states gives an empty word and an unlit lamp, but still as many rows
  // as were asked for.
  s.state_ = 9;
  t = composeTakeStatus(s, 4);
  EXPECT_EQ(t.state, "");
  EXPECT_FALSE(t.lamp);
  EXPECT_EQ(flat(t), (Rows{"", "", "", ""}));
}

TEST(TakeStatusText, ValuesThatAreNotNumbersStillGiveTexts) {
  TakeStatus s = status(TakeState::playing);
  s.takeValid_ = 1;
  s.followStatus_ = 1;
  // Converting NaN, infinity or 1e300 to an integer type is undefined in C++, so these inputs
  // exercise the rounding and formatting paths.
  s.secondsPerStep_ = std::numeric_limits<double>::quiet_NaN();
  s.pocketRangeMs_ = std::numeric_limits<double>::infinity();
  s.pocketOffsetMs_ = 1e300;
  s.loopLengthSteps_ = std::numeric_limits<double>::infinity();
  const Rows rows = flat(composeTakeStatus(s, 6));
  // Searching backwards from position 0 matches only at the start. The rest of the text is left
  // open; what counts is that a row is composed.
  EXPECT_EQ(rows[0].rfind("POCKET=", 0), 0u);
  EXPECT_EQ(rows.size(), 6u);
}
