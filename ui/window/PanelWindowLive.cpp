// PanelWindow's live take displays: refreshLive turns the snapshot, both takes and the panel's
// values into the status texts, the roll texts and the LiveView, and redraws only what changed;
// rollClick turns the roll's page or edits the committed take at a grid cell.
#include <algorithm>
#include <cmath>

#include "ui/window/LiveMath.h"
#include "ui/window/LiveViewBuilder.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/RollEdit.h"
#include "ui/window/TakeStatusTexts.h"

namespace vessin::ui {
namespace {

// Half-extent of the page arrows' hit squares.
constexpr float kArrowHit = 9;

bool showsRoll(double seqTimingNormalized) {
  if (!std::isfinite(seqTimingNormalized)) return false;
  return std::floor(3 * std::clamp(seqTimingNormalized, 0.0, 1.0)) >= 2;  // Seq Timing is Step
}

// The roll's grid for the panel's roll rectangle: 8.5 pixels a column in whole pages of 16,
// 10 pixels a row, at least 16 x 13.
void rollGrid(const SequenceArea& area, int& columns, int& rows) {
  columns = 16;
  rows = 13;
  if (!area.present || !(area.rollW > 0)) return;
  const int64_t c = truncateClamped(area.rollW / 8.5, 0, 1 << 16);
  columns = static_cast<int>(std::max<int64_t>(16, c / 16 * 16));
  rows = static_cast<int>(std::max<int64_t>(13, truncateClamped((area.rollH - 16) / 10, 0, 1 << 16)));
}

// What the panel painter draws of a model besides the layer: the pocket width and the bar count.
float painterPocket(const LiveView& v) { return v.mode_ == 0 && v.pocketShown_ == 1 ? v.pocketMs_ : -1.0f; }
float painterBars(const LiveView& v) { return v.mode_ == 2 ? v.recordedBars_ : -1.0f; }

std::vector<std::string> flatten(const TakeStatusTexts& texts) {
  std::vector<std::string> list;
  list.reserve(2 + 3 * texts.rows.size());
  list.push_back(texts.state);
  list.push_back(texts.lamp ? "on" : "");
  for (const StatusRow& row : texts.rows) {
    list.push_back(row.label);
    list.push_back(row.value);
    list.push_back(row.note);
  }
  return list;
}

}  // namespace

void PanelWindow::refreshLive() {
  // The status with the follow state and pocket offset that the clock shows.
  TakeStatus input = snapshotCopy_.status_;
  input.followStatus_ = clock_.shownFollow_;
  input.pocketOffsetMs_ = static_cast<double>(clock_.shownPocketMs_);

  bool textsChanged = false;
  const TakeStatusTexts texts = composeTakeStatus(input, panel_.countEntries("label"));
  std::vector<std::string> flat = flatten(texts);
  if (flat != statusCache_) {
    statusCache_ = std::move(flat);
    applyTakeStatus(panel_, texts);
    textsChanged = true;
  }

  LiveView next;
  std::vector<std::string> rollTexts(4);
  if (showsRoll(panel_.values_[seqTiming])) {
    int columns = 0, rows = 0;
    rollGrid(panel_.sequence_, columns, rows);
    // A page picked with the arrows holds until the recorder's state changes.
    const int32_t state = snapshotCopy_.status_.state_;
    int page = -1;
    if (rollPageState_ == state) {
      page = rollPage_;
    } else {
      rollPage_ = -1;
    }
    rollPageState_ = state;
    next = buildRollView(snapshotCopy_.status_, committedTake_, recordingTake_, columns, rows, page);
    rollTexts = {"on", rollPageText(next.firstStep_, next.columns_, next.totalSteps_),
                 noteName(next.lowNote_ + next.rows_ - 1), noteName(next.lowNote_)};
  } else {
    TakeStatus ring = input;
    if (clock_.recActive_ && ring.state_ == static_cast<uint8_t>(TakeState::recording)) {
      ring.recordPositionSteps_ = clock_.shownRecPos_;
    }
    next = buildRingView(ring, committedTake_, recordingTake_, &snapshotCopy_.accents_);
    if (next.mode_ == 0 && next.playing_ == 1 && clock_.playActive_) {
      next.playTurn_ = static_cast<float>(clock_.shownPlayPos_ / clock_.loopLength_);
      if (next.pocketShown_ == 1) next.pocketOffsetMs_ = static_cast<float>(clock_.shownPocket_);
    }
    addFollowMarks(next, input, snapshotCopy_.followLog_, committedTake_);
  }

  if (rollTexts != liveTextCache_) {
    liveTextCache_ = rollTexts;
    panel_.setText("step", rollTexts[0], false);
    panel_.setText("rollPage", rollTexts[1], false);
    panel_.setText("rollHigh", rollTexts[2], false);
    panel_.setText("rollLow", rollTexts[3], false);
    textsChanged = true;
  }

  if (next.equals(liveModel_)) {
    if (textsChanged) requestRedraw();
    return;
  }
  const bool painterChanged =
      painterPocket(next) != painterPocket(liveModel_) || painterBars(next) != painterBars(liveModel_);
  liveModel_ = std::move(next);
  panel_.liveView_ = liveModel_;
  platform_->requestLayerRedraw();
  if (textsChanged || painterChanged) requestRedraw();
}

bool PanelWindow::rollClick(float x, float y) {
  const SequenceArea& area = panel_.sequence_;
  if (!area.present || !(area.rollW > 0)) return false;
  const LiveView& v = liveModel_;

  if (std::fabs(y - (area.rollY + 7)) <= kArrowHit) {
    if (std::fabs(x - (area.rollX + area.rollW - 24)) <= kArrowHit && v.page_ > 0) {
      rollPage_ = v.page_ - 1;
    } else if (std::fabs(x - (area.rollX + area.rollW - 6)) <= kArrowHit && v.page_ + 1 < v.pages_) {
      rollPage_ = v.page_ + 1;
    } else {
      return false;
    }
    refreshLive();
    return true;
  }

  const float gridTop = area.rollY + 16;
  const float gridH = std::max(area.rollH - 16, 1.0f);
  const float bottom = gridTop + gridH;
  if (x < area.rollX || x >= area.rollX + area.rollW || y < gridTop || y >= bottom) return false;
  const int32_t columns = std::max(v.columns_, 1), rows = std::max(v.rows_, 1);
  const float cellW = area.rollW / static_cast<float>(columns);
  const float cellH = gridH / static_cast<float>(rows);
  const int32_t column = static_cast<int32_t>(std::clamp<int64_t>(truncateClamped((x - area.rollX) / cellW, -1, columns), 0, columns - 1));
  const int32_t row = static_cast<int32_t>(std::clamp<int64_t>(truncateClamped((bottom - y) / cellH, -1, rows), 0, rows - 1));

  const TakeStatus& status = snapshotCopy_.status_;
  if (status.state_ == static_cast<uint8_t>(TakeState::recording) ||
      status.state_ == static_cast<uint8_t>(TakeState::stepEntry)) {
    return false;
  }
  // The window's copy of the committed take trails the recorder by up to a timer period: no edit
  // while the snapshot shows a take the copy does not know yet.
  if (!rollEditAllowed(status, snapshotCopy_.accents_.sequence_, committedTake_, takeBase_)) return false;

  const double sync = panel_.values_[seqSync];
  const bool synced = !std::isfinite(sync) || std::floor(2 * std::clamp(sync, 0.0, 1.0)) >= 1;
  const int step = v.firstStep_ + column;
  const int note = v.lowNote_ + row;
  // A roll centred near the keyboard's ends shows rows beyond notes 0 and 127; a note there could
  // never be stored (a take blob holding it is refused), so such a row takes no edit.
  if (note < 0 || note > 127) return false;
  const double loopSteps = status.takeValid_ ? status.loopLengthSteps_ : 0.0;
  committedTake_ = editTakeAtCell(committedTake_, step, note, loopSteps, synced);
  committedTake_.generation_ = 0;
  windowHost_.editTake_(committedTake_);
  refreshLive();
  return true;
}

}  // namespace vessin::ui
