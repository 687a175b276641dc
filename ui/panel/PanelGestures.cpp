// The panel's mouse gestures: presses, drags and releases turned into parameter edits (one begin,
// performs, one end on the edit sink), local-key changes and command words.
#include <algorithm>
#include <cmath>

#include "ui/panel/Panel.h"

namespace vessin::ui {
namespace {

// Turns mouse presses, drags and releases into parameter edits, local-key changes and command
// words. mouseDown picks the control and leaves its index in pressed_ with the starting point and
// value; mouseDrag computes new values from that start, and mouseUp handles a click or closes the
// edit. Parameter changes pass through setPlain, while digits and switches without a parameter go
// through changeLocal and send no begin or end. editOpen_ remembers an unfinished edit, so that a
// new press or endGesture can still send its end.
constexpr float kDragThreshold = 3.0f;
constexpr double kKnobScalePixels = 200.0;
constexpr double kStepPixels = 12.0;
// Used both by the press test and by withinButton, so a button stays held over the same area in
// which it can be pressed.
constexpr float kButtonMargin = 6.0f;
constexpr float kRectMargin = 2.0f;

// Steps of a vertical drag, halves away from zero, limited to what a value can use.
int64_t dragSteps(double pixels) {
  // Twelve pixels make one step and rounding starts the first one at six: 5 pixels give 0, 6 give
  // 1, 30 give 3 and -6 give -1. The limit keeps the cast to a whole number in range.
  const double steps = pixels / kStepPixels;
  if (!std::isfinite(steps)) return 0;
  return static_cast<int64_t>(std::round(std::clamp(steps, -4.0e9, 4.0e9)));
}

// These controls keep their value in locals_ under their key, so they take part in no begin,
// perform or end.
bool localKeyControl(const PanelControl& c) {
  return c.kind == kDigit || (c.kind == kSwitch && c.param == kNoParam);
}

bool withinButton(const PanelControl& c, float x, float y) {
  return std::hypot(x - c.x, y - c.y) <= c.r + kButtonMargin;
}

}  // namespace

// The edge carries the stored value unchanged. An id that is no parameter is skipped, so callers
// need not check optional ones.
void Panel::sendEdge(int32_t id, Gesture gesture, const EditSink& sink) const {
  if (sink && isParamId(id)) sink(id, normalizedValue(id), gesture);
}

// Needs pressed_ and pressedParam_ as the press left them, so callers reset pressed_ only
// afterwards. Clearing the flag first makes a second call do nothing.
void Panel::endOpenEdit(const EditSink& sink) {
  if (!editOpen_) return;
  editOpen_ = 0;
  if (pressed_ < 0 || pressed_ >= static_cast<int32_t>(controls_.size())) return;
  const PanelControl& c = controls_[static_cast<size_t>(pressed_)];
  sendEdge(pressedParam_, end, sink);
  if (c.kind == kJoystick) {
    sendEdge(c.modParam, end, sink);
    sendEdge(c.cutoffParam, end, sink);
  }
}

void Panel::endGesture(const EditSink& sink) {
  endOpenEdit(sink);
  pressed_ = -1;
  buttonHeld_ = 0;
}

// An id that is no parameter is ignored, which lets moveJoystick pass unassigned axes. The value
// is stored before it is sent, so a sink that reads the panel finds the new one.
void Panel::setPlain(int32_t id, double plain, Gesture gesture, const EditSink& sink) {
  if (!isParamId(id)) return;
  const ParamInfo& info = paramTable[id];
  // Clamped to the row's range (infinities to its ends); a NaN becomes the default, so nothing
  // but a finite 0..1 value is stored or sent. toNormalized rounds stepped values.
  if (std::isnan(plain)) plain = info.default_;
  const double normalized = std::clamp(info.toNormalized(std::clamp(plain, info.min_, info.max_)), 0.0, 1.0);
  values_[id] = normalized;
  if (sink) sink(id, normalized, gesture);
}

// y grows downwards, so pushing up drives modParam and pushing down cutoffParam, with the other
// one held at 0. With a travel of 40, a point 20 above the centre gives dy -0.5, hence 0.5 and 0.
void Panel::moveJoystick(const PanelControl& c, float x, float y, const EditSink& sink) {
  const double dx = std::clamp(static_cast<double>(x - c.x) / c.travel, -1.0, 1.0);
  const double dy = std::clamp(static_cast<double>(y - c.y) / c.travel, -1.0, 1.0);
  setPlain(c.param, dx * c.bendRange, perform, sink);
  setPlain(c.modParam, std::max(-dy, 0.0), perform, sink);
  setPlain(c.cutoffParam, std::max(dy, 0.0), perform, sink);
}

bool Panel::hit(const PanelControl& c, float x, float y) const {
  if (c.kind == kDigit || c.kind == kHotspot) {
    return c.rx - kRectMargin <= x && x <= c.rx + c.rw + kRectMargin && c.ry - kRectMargin <= y &&
           y <= c.ry + c.rh + kRectMargin;
  }
  // The radii reach past the drawn part so that labels around it can be clicked: a switch with
  // flick 10 reacts within 40 pixels.
  float radius = 0;
  switch (c.kind) {
    case kKnob: radius = 1.35f * c.r; break;
    case kSelector: radius = 2.6f * c.r; break;
    case kSwitch: radius = 3.2f * c.flick + 8; break;
    case kReadout: radius = c.r; break;
    case kJoystick: radius = c.r + c.travel; break;
    case kButton: radius = c.r + kButtonMargin; break;
    default: return false;
  }
  return std::hypot(x - c.x, y - c.y) <= radius;
}

bool Panel::mouseDown(float x, float y, const EditSink& sink, int clickCount) {
  // Closes an edit whose release did not arrive, before pressed_ is overwritten.
  endOpenEdit(sink);
  pressed_ = -1;
  buttonHeld_ = 0;
  if (aboutOpen_) {
    aboutOpen_ = 0;
    return true;
  }
  if (bankListOpen_) {
    // The row is looked up and the list closed before the command goes out. A press beside the
    // entries also closes it, and sends "pick:-1".
    const int32_t row = bankListHit(x, y);
    bankListOpen_ = 0;
    if (onCommand_) onCommand_("pick:" + std::to_string(row));
    return true;
  }
  // The first match in description order wins where controls overlap. controlConditions_ runs
  // parallel to controls_, and a control whose condition fails cannot be pressed.
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (conditionHolds(controlConditions_[i]) && hit(controls_[i], x, y)) {
      pressed_ = static_cast<int32_t>(i);
      break;
    }
  }
  if (pressed_ < 0) {
    const SequenceArea& s = sequence_;
    if (liveView_.mode_ == 3 && s.rollW > 0 && onDisplayClick_ && s.rollX <= x && x <= s.rollX + s.rollW &&
        s.rollY <= y && y <= s.rollY + s.rollH) {
      return onDisplayClick_(x, y);
    }
    return false;
  }
  const PanelControl& c = controls_[static_cast<size_t>(pressed_)];
  if (c.kind == kHotspot) return false;
  if (c.kind == kButton) {
    buttonHeld_ = 1;
    return true;
  }
  pressX_ = x;
  pressY_ = y;
  dragged_ = 0;
  if (localKeyControl(c)) {
    pressLocal_ = local(c.key);
    return false;
  }
  pressedParam_ = effectiveParam(c);
  // The double click sends a whole begin, perform, end here. Forgetting the press makes the drag
  // and release that follow do nothing.
  if (clickCount >= 2 && (c.kind == kKnob || c.kind == kSelector || c.kind == kReadout)) {
    const int32_t id = pressedParam_;
    sendEdge(id, begin, sink);
    if (isParamId(id)) setPlain(id, paramTable[id].default_, perform, sink);
    sendEdge(id, end, sink);
    pressed_ = -1;
    return true;
  }
  // Drags add to this plain value rather than to the last one, so rounding does not build up.
  pressValue_ = plainValue(pressedParam_);
  editOpen_ = 1;
  sendEdge(pressedParam_, begin, sink);
  // The stick opens up to three edits and jumps to the pressed point at once; mouseUp must end the
  // same three.
  if (c.kind == kJoystick) {
    sendEdge(c.modParam, begin, sink);
    sendEdge(c.cutoffParam, begin, sink);
    moveJoystick(c, x, y, sink);
    return true;
  }
  return false;
}

bool Panel::mouseDrag(float x, float y, const EditSink& sink) {
  if (pressed_ < 0) return false;
  const PanelControl& c = controls_[static_cast<size_t>(pressed_)];
  if (c.kind == kHotspot) return false;
  if (c.kind == kButton) {
    const uint8_t held = withinButton(c, x, y) ? 1 : 0;
    const bool changed = held != buttonHeld_;
    buttonHeld_ = held;
    return changed;
  }
  // Stays set when the pointer returns to its start, so the release no longer counts as a click.
  if (std::hypot(x - pressX_, y - pressY_) >= kDragThreshold) dragged_ = 1;
  if (localKeyControl(c)) {
    if (c.kind != kDigit || !dragged_) return false;
    const int32_t before = local(c.key);
    changeLocal(c, int64_t{pressLocal_} + dragSteps(static_cast<double>(pressY_) - y));
    return local(c.key) != before;
  }
  const double d = static_cast<double>(pressY_) - y;
  switch (c.kind) {
    case kKnob: {
      if (!isParamId(pressedParam_)) return false;
      const ParamInfo& info = paramTable[pressedParam_];
      // 200 pixels cover the whole normalised range, so 50 pixels up add 0.25; glideTime runs the
      // other way. A knob follows at once, without waiting for the drag threshold.
      const double delta = (pressedParam_ == glideTime ? -d : d) / kKnobScalePixels;
      const double normalized = std::clamp(info.toNormalized(pressValue_) + delta, 0.0, 1.0);
      setPlain(pressedParam_, info.toPlain(normalized), perform, sink);
      return true;
    }
    case kSelector:
    case kReadout:
      if (!dragged_) return false;
      setPlain(c.param, pressValue_ + static_cast<double>(dragSteps(d)), perform, sink);
      return true;
    case kJoystick:
      moveJoystick(c, x, y, sink);
      return true;
    default:
      return false;
  }
}

bool Panel::mouseUp(float x, float y, const EditSink& sink) {
  if (pressed_ < 0) return false;
  const PanelControl& c = controls_[static_cast<size_t>(pressed_)];
  if (c.kind == kHotspot) {
    pressed_ = -1;
    // The release must fall inside the bare rectangle, while the press was accepted up to 2 pixels
    // outside it.
    if (!(c.rx <= x && x <= c.rx + c.rw && c.ry <= y && y <= c.ry + c.rh)) return false;
    if (onCommand_) onCommand_(std::string(c.name));
    return true;
  }
  if (c.kind == kButton) {
    const bool send = buttonHeld_ && withinButton(c, x, y);
    buttonHeld_ = 0;
    pressed_ = -1;
    if (send && onCommand_) onCommand_(std::string(c.name));
    return true;
  }
  if (localKeyControl(c)) {
    pressed_ = -1;
    if (dragged_) return false;
    const int32_t before = local(c.key);
    if (c.kind == kDigit) {
      // A click on the upper half counts up, on the lower half down. changeLocal wraps the result:
      // in 1 to 16, a click up at 16 gives 1.
      changeLocal(c, int64_t{before} + (y < c.ry + c.rh / 2 ? 1 : -1));
    } else if (const SwitchPosition* p = flickPosition(c, x, y)) {
      const double v = std::isfinite(p->value) ? std::clamp(p->value, -2.0e9, 2.0e9) : 0.0;
      changeLocal(c, static_cast<int64_t>(std::round(v)));
    }
    return local(c.key) != before;
  }
  bool result = false;
  switch (c.kind) {
    case kSwitch:
      if (!dragged_) {
        if (const SwitchPosition* p = flickPosition(c, x, y)) {
          setPlain(c.param, p->value, perform, sink);
          result = true;
        }
      }
      break;
    case kSelector:
      if (!dragged_ && std::hypot(x - c.x, y - c.y) > c.r && isParamId(c.param)) {
        // The angle in degrees is 0 straight up, 90 to the right and -90 to the left.
        const double a = std::atan2(static_cast<double>(x - c.x), static_cast<double>(c.y - y)) * 180.0 /
                         3.14159265358979323846;
        size_t k = 0;
        // Takes the nearest angle, the earlier one on a tie. With angles -60, 0 and 60, a click at
        // 45 gives k = 2 and so the range's minimum plus 2; fewer than two angles give the
        // minimum.
        if (c.angles.size() >= 2) {
          for (size_t i = 1; i < c.angles.size(); ++i) {
            if (std::fabs(c.angles[i] - a) < std::fabs(c.angles[k] - a)) k = i;
          }
        }
        setPlain(c.param, paramTable[c.param].min_ + static_cast<double>(k), perform, sink);
        result = true;
      }
      break;
    case kJoystick:
      // The stick springs back on release. These performs must come before the ends below, while
      // the edits are still open.
      setPlain(c.param, 0, perform, sink);
      setPlain(c.modParam, 0, perform, sink);
      setPlain(c.cutoffParam, 0, perform, sink);
      result = true;
      break;
    default:
      break;
  }
  editOpen_ = 0;
  sendEdge(pressedParam_, end, sink);
  if (c.kind == kJoystick) {
    sendEdge(c.modParam, end, sink);
    sendEdge(c.cutoffParam, end, sink);
  }
  pressed_ = -1;
  return result;
}

}  // namespace vessin::ui
