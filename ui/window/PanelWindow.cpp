// PanelWindow: construction and destruction, the panel's wiring, the command router, mouse and
// keyboard, the timer, drawing, and what the wrapper pushes in. The size rules are in
// PanelWindowSizes.cpp, the live displays and the step-roll edits in PanelWindowLive.cpp.
#include "ui/window/PanelWindow.h"

#include <exception>
#include <utility>

#include "presetter/BankStore.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"

#ifndef VESSIN_VERSION_STRING
#error "build settings missing: link vessin_settings"
#endif

namespace vessin::ui {
namespace {

// Any layout other than 1 becomes 0, so the description chosen from it is one of two; the scale
// passes unchanged.
WindowState normalized(WindowState state) {
  state.layout_ = state.layout_ == 1 ? 1 : 0;
  return state;
}

// Restores a canvas's scale and colour when drawing is left, also by an exception.
class CanvasScope {
 public:
  explicit CanvasScope(Canvas& canvas) : canvas_(canvas) { canvas_.save(); }
  ~CanvasScope() { canvas_.restore(); }
  // A copy would restore the canvas a second time for one save.
  CanvasScope(const CanvasScope&) = delete;
  CanvasScope& operator=(const CanvasScope&) = delete;

 private:
  Canvas& canvas_;
};

}  // namespace

PanelWindow::PanelWindow(WindowHost host) : PanelWindow(std::move(host), makePlatformWindow(nullptr)) {}

// The start state is read from windowHost_ because host has been moved from by then. The ring
// layer gets pointers to panel_ and drawScale_ and so sees later changes of either.
PanelWindow::PanelWindow(WindowHost host, std::unique_ptr<PlatformWindow> platform)
    : platform_(std::move(platform)),
      windowHost_(std::move(host)),
      requested_(normalized(windowHost_.window_)),
      appliedLayout_(requested_.layout_),
      panel_(panelDescription(appliedLayout_), embeddedFonts()),
      ringLayer_(std::make_unique<RingLayer>(&panel_, &drawScale_)) {
  platform_->setClient(this);
  platform_->setLayer(ringLayer_.get());
  platform_->startTimer(kTimerPeriodMs);
  try {
    // The panel's own edits reach the host through this one function. editParam_, getParam_ and
    // command_ are called without a test, so the host has to supply them; presetterChanged_ and
    // tick_ may be empty.
    editSink_ = [this](int32_t id, double value, Panel::Gesture gesture) {
      windowHost_.editParam_(static_cast<ParamId>(id), value, gesture);
    };
    Presetter::PlainValue plainValue = [this](ParamId id) { return panel_.plainValue(id); };
    // One complete edit for every value the presetter sets.
    Presetter::SetPlainValue setPlainValue = [this](ParamId id, double plain) {
      // Must come before paramTable is indexed.
      if (!isParamId(id)) return;
      const double value = paramTable[id].toNormalized(plain);
      // The panel is set here as well, since the edit below goes to the host only.
      panel_.setValue(id, value);
      windowHost_.editParam_(id, value, Panel::begin);
      windowHost_.editParam_(id, value, Panel::perform);
      windowHost_.editParam_(id, value, Panel::end);
    };
    Presetter::StateChanged stateChanged = [this](const PresetterState& state) {
      if (windowHost_.presetterChanged_) windowHost_.presetterChanged_(state);
    };
    // Runs before the presetter is made, so that plainValue already reads the host's values from
    // the panel.
    wirePanel();
    ownedPresetter_ = makePresetter(&panel_, banksFolder(), std::move(plainValue), std::move(setPlainValue),
                                    std::move(stateChanged), windowHost_.presetter_);
    platform_->setAcceptsKeystrokes(true);
    liveModel_.mode_ = 1;
    // The clock is given the time and the status before refreshLive, the same order as in
    // setDisplaySnapshot.
    clock_.update(platform_->now(), snapshotCopy_.status_);
    refreshLive();
  } catch (...) {
    // The destructor does not run when a constructor throws, so what was registered above is
    // undone here; the platform window would otherwise keep pointers to a dead client and layer.
    platform_->stopTimer();
    platform_->setLayer(nullptr);
    platform_->setClient(nullptr);
    throw;
  }
}

// Turns any exception from the constructor into a null result with a text in error, so that none
// reaches the caller; error is empty on success.
std::unique_ptr<PanelWindow> PanelWindow::create(WindowHost host, std::unique_ptr<PlatformWindow> platform,
                                                 std::string& error) noexcept {
  try {
    error.clear();
    return std::make_unique<PanelWindow>(std::move(host), std::move(platform));
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "the window could not be built";
  }
  return nullptr;
}

PanelWindow::~PanelWindow() {
  // A drag cut short by the window going away still ends its edit, so that the host is not left
  // inside an open gesture.
  try {
    // An exception must not leave a destructor, as that would end the process; the steps below run
    // even if the host's edit call throws.
    panel_.endGesture(editSink_);
  } catch (...) {
  }
  // The platform window lets go of this object while its members are still alive, so no tick or
  // draw arrives halfway through their destruction.
  platform_->stopTimer();
  platform_->setLayer(nullptr);
  platform_->setClient(nullptr);
}

void PanelWindow::wirePanel() {
  // RingLayer::draw paints the ring.
  panel_.ringOnLayer_ = 1;
  for (int32_t id : panel_.usedParams()) {
    panel_.setValue(id, windowHost_.getParam_(static_cast<ParamId>(id)));
  }
  panel_.onCommand_ = [this](const std::string& word) { routeCommand(word); };
  panel_.onDisplayClick_ = [this](float x, float y) { return rollClick(x, y); };
}

void PanelWindow::routeCommand(const std::string& word) {
  // The presetter sees each word first, and one it handles goes no further. If that starts naming,
  // the window needs the keyboard focus for the typed name.
  if (ownedPresetter_ && ownedPresetter_->handleCommand(word)) {
    if (ownedPresetter_->naming_ != 0) platform_->requestKeyboardFocus();
    requestRedraw();
    return;
  }
  if (word == "layout:compact") {
    // Only noted here, because the word comes from inside the panel's own code; mouseUp applies it
    // once the panel has returned.
    pendingLayout_ = 1;
    return;
  }
  if (word == "layout:standard") {
    pendingLayout_ = 0;
    return;
  }
  if (word == "about") {
    panel_.showAbout(VESSIN_VERSION_STRING, VST_Compatible_Logo_Steinberg_png, VST_Compatible_Logo_Steinberg_png_size);
    requestRedraw();
    return;
  }
  windowHost_.command_(word);
}

// ---- mouse and keyboard -------------------------------------------------------------------------

void PanelWindow::mouseDown(const PointerEvent& e) {
  // The scale corner takes the press before the panel does. It is tested in window coordinates,
  // while the panel gets them divided by the draw scale: 300 at scale 1.5 is 200 in the panel.
  if (inScaleCorner(e.x, e.y)) {
    if (e.clickCount >= 2) {
      // A double click returns to scale 1 with the layout kept, and starts no drag.
      if (requested_.scale_ != 1.0f) applyWindowState({requested_.layout_, 1.0f}, true);
      return;
    }
    scaleDrag_ = true;
    dragStart_ = {e.x, e.y};
    dragStartScale_ = requested_.scale_;
    return;
  }
  if (panel_.mouseDown(e.x / drawScale_, e.y / drawScale_, editSink_, e.clickCount)) requestRedraw();
}

void PanelWindow::mouseDrag(const PointerEvent& e) {
  if (scaleDrag_) {
    dragScale(e.x, e.y);
    return;
  }
  if (panel_.mouseDrag(e.x / drawScale_, e.y / drawScale_, editSink_)) requestRedraw();
}

void PanelWindow::mouseUp(const PointerEvent& e) {
  // The panel never saw the press of a scale drag, so it is not told of the release either.
  if (scaleDrag_) {
    scaleDrag_ = false;
    return;
  }
  if (panel_.mouseUp(e.x / drawScale_, e.y / drawScale_, editSink_)) requestRedraw();
  // -1 means that no change is waiting. It is cleared before applyWindowState, so a nested call
  // cannot apply the layout twice.
  if (pendingLayout_ >= 0) {
    const uint8_t layout = static_cast<uint8_t>(pendingLayout_);
    pendingLayout_ = -1;
    if (layout != requested_.layout_) applyWindowState({layout, requested_.scale_}, true);
  }
}

void PanelWindow::mouseMove(const PointerEvent& e) {
  const bool hover = inScaleCorner(e.x, e.y);
  // The platform is asked for a new cursor only when the pointer enters or leaves the corner.
  if (hover == cornerHover_) return;
  cornerHover_ = hover;
  platform_->setMouseCursor(hover ? MouseCursor::resizeBottomRight : MouseCursor::arrow);
}

bool PanelWindow::keyPress(const KeyEvent& e) {
  // Outside naming no key is used, which false reports to the caller.
  if (!ownedPresetter_ || ownedPresetter_->naming_ == 0) return false;
  switch (e.keyCode) {
    case kKeyBackspace:
    case kKeyDelete:
      ownedPresetter_->backspace();
      break;
    case kKeyEnter:
    case kKeyReturn:
    case kKeyKeypadEnter:
      ownedPresetter_->enter();
      break;
    case kKeyEscape:
      ownedPresetter_->cancel();
      break;
    default:
      // Other keys arrive as text input; shortcuts with control or command go to the host.
      return (e.modifiers & (kModifierControl | kModifierCommand)) == 0;
  }
  requestRedraw();
  return true;
}

bool PanelWindow::receivesTextInput() { return ownedPresetter_ && ownedPresetter_->naming_ != 0; }

void PanelWindow::textInput(const std::string& utf8) {
  if (!ownedPresetter_) return;
  ownedPresetter_->typeText(utf8);
  requestRedraw();
}

// ---- timer and drawing --------------------------------------------------------------------------

void PanelWindow::timerCallback() {
  // The clock comes last: a snapshot pushed from within tick_ is then already in it when it
  // advances. With neither playing nor recording active, the live view is not rebuilt here.
  settle();
  if (ownedPresetter_ && ownedPresetter_->tick(platform_->now())) requestRedraw();
  if (windowHost_.tick_) windowHost_.tick_();
  if (clock_.playActive_ || clock_.recActive_) {
    clock_.advance(platform_->now());
    refreshLive();
  }
}

void PanelWindow::draw(Canvas& canvas) {
  canvas.setColor(panel_.background_);
  // Filled before the scale is applied, so the background covers the whole window at any draw
  // scale.
  canvas.fill(0, 0, platform_->logicalWidth(), platform_->logicalHeight());
  const CanvasScope scope(canvas);
  // Multiplies the scale the canvas came with instead of replacing it: 2.0 with a draw scale of
  // 1.5 gives 3.0.
  canvas.setScale(canvas.scale() * drawScale_);
  panel_.draw(canvas);
}

void PanelWindow::RingLayer::draw(Canvas& canvas) {
  const CanvasScope scope(canvas);
  // Read through the pointer at each draw, so the ring stays in step with the panel when the scale
  // changes.
  canvas.setScale(canvas.scale() * *drawScale_);
  panel_->drawRing(canvas);
  // The layer lies above the whole panel: the overlays go above it again.
  if (panel_->overlayOpen()) panel_->drawOverlays(canvas);
}

// ---- what the wrapper pushes in -----------------------------------------------------------------

void PanelWindow::setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& log) {
  snapshotCopy_.status_ = status;
  snapshotCopy_.accents_ = accents;
  snapshotCopy_.followLog_ = log;
  // Joins the new status to the present time, from which timerCallback moves the position on until
  // the next snapshot.
  clock_.update(platform_->now(), snapshotCopy_.status_);
  refreshLive();
}

void PanelWindow::setTakes(const Take& committed, const Take& recording) {
  committedTake_ = committed;
  recordingTake_ = recording;
  // A take with generation 0 leaves the last real generation in place.
  if (committed.generation_ != 0) takeBase_ = committed.generation_;
  refreshLive();
}

void PanelWindow::setPresetterState(const PresetterState& state) {
  if (ownedPresetter_) ownedPresetter_->applyState(state);
  requestRedraw();
}

void PanelWindow::setParam(ParamId id, double normalized) {
  if (!isParamId(id)) return;
  // Set on the panel without editSink_, so a value that came from the host is not sent back as an
  // edit.
  panel_.setValue(id, normalized);
  // These two parameters also bear on the live displays, so those are rebuilt at once.
  if (id == seqSync || id == seqTiming) refreshLive();
  requestRedraw();
}

}  // namespace vessin::ui
