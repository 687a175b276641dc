// The size handshake between PanelWindow and a host, with the host answering as the hosts we know
// do: the window's layout switches, corner drags and double-click resets end with the host's
// frame, the size the window reports and the window itself at the requested size, and an idle
// time afterwards brings no further request and no further resize. A size the host sets again
// does no work at all.
#include <gtest/gtest.h>

#include <utility>

#include "WindowRig.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::WindowRig;

namespace {

// How a host answers the window's request for a new size.
enum class HostKind {
  comparesFirst,        // asks the view's size first, resizes its frame when it differs, then sets the view's size
  setsInside,           // resizes its frame to the request, then sets the view's size to it
  leavesItToTheWindow,  // resizes its frame and grants, setting nothing (a CLAP host need not call set_size)
  keepsItsFrame,        // sets the view's size, then lays out its frame, which grows but shrinks only when asked twice
};

const char* nameOf(HostKind kind) {
  switch (kind) {
    case HostKind::comparesFirst:
      return "compares first";
    case HostKind::setsInside:
      return "sets inside";
    case HostKind::leavesItToTheWindow:
      return "leaves it to the window";
    case HostKind::keepsItsFrame:
      return "keeps its frame";
  }
  return "";
}

using Size = std::pair<int32_t, int32_t>;

struct FakeHost {
  FakeHost(HostKind kind, WindowRig& rig) : kind_(kind), rig_(rig) {
    rig_.answerResize = [this](int w, int h) { return answer({w, h}); };
  }

  bool answer(Size asked) {
    PanelWindow& window = *rig_.window;
    switch (kind_) {
      case HostKind::comparesFirst:
        if (viewSize() == asked) return true;
        frame_ = asked;
        if (viewSize() != asked) window.setPixelSize(asked.first, asked.second);
        return true;
      case HostKind::setsInside:
        frame_ = asked;
        window.setPixelSize(asked.first, asked.second);
        return true;
      case HostKind::leavesItToTheWindow:
        frame_ = asked;
        return true;
      case HostKind::keepsItsFrame:
        window.setPixelSize(asked.first, asked.second);
        if ((asked.first >= frame_.first && asked.second >= frame_.second) || asked == askedLast_) frame_ = asked;
        askedLast_ = asked;
        layoutDue_ = true;
        return true;
    }
    return false;
  }

  // The host's next pass through its loop: one that lays out its frame gives the view its size.
  void pass() {
    if (!layoutDue_) return;
    layoutDue_ = false;
    if (viewSize() != frame_) rig_.window->setPixelSize(frame_.first, frame_.second);
  }

  Size viewSize() const {
    Size s;
    rig_.window->pixelSize(s.first, s.second);
    return s;
  }

  HostKind kind_;
  WindowRig& rig_;
  Size frame_{1180, 760};
  Size askedLast_;
  bool layoutDue_ = false;
};

// After a user's gesture: the host's loop and the settling time, then everything at the
// requested size, and two idle seconds without a request or a resize.
void expectSettled(WindowRig& rig, FakeHost& host, const std::string& step) {
  SCOPED_TRACE(step);
  host.pass();
  for (int k = 0; k < 20; ++k) {
    rig.os->runFor(0.016);
    host.pass();
  }
  Size requested;
  rig.window->requestedState().pixelSize(1.0f, requested.first, requested.second);
  EXPECT_EQ(host.frame_, requested) << "the host's frame";
  EXPECT_EQ(Size(rig.os->pixelWidth(), rig.os->pixelHeight()), requested) << "the window";
  EXPECT_EQ(host.viewSize(), requested) << "the size the window reports";
  if (!rig.windowChanges.empty()) {
    EXPECT_EQ(rig.windowChanges.back(), rig.window->requestedState());
  }
  const size_t requests = rig.resizeRequests.size();
  const int resizes = rig.os->sizeChanges();
  const size_t changes = rig.windowChanges.size();
  for (int k = 0; k < 125; ++k) {
    rig.os->runFor(0.016);
    host.pass();
  }
  EXPECT_EQ(rig.resizeRequests.size(), requests) << "idle: no request";
  EXPECT_EQ(rig.os->sizeChanges(), resizes) << "idle: no resize";
  EXPECT_EQ(rig.windowChanges.size(), changes);
}

void clickHotspot(WindowRig& rig, const char* name) {
  float x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(rig.window->panel().hotspotRect(name, x, y, w, h)) << name;
  const float s = rig.window->drawScale();
  rig.click((x + w / 2) * s, (y + h / 2) * s);
}

// A drag in the bottom-right corner through the given offsets (logical pixels) from its start.
void dragCorner(WindowRig& rig, std::initializer_list<float> offsets) {
  const float x = rig.os->logicalWidth() - 5, y = rig.os->logicalHeight() - 5;
  rig.os->pressMouse(x, y);
  float last = 0;
  for (const float dx : offsets) {
    rig.os->moveMouse(x + dx, y);
    last = dx;
  }
  rig.os->releaseMouse(x + last, y);
}

void doubleClickCorner(WindowRig& rig) {
  const float x = rig.os->logicalWidth() - 5, y = rig.os->logicalHeight() - 5;
  rig.os->pressMouse(x, y, 2);
  rig.os->releaseMouse(x, y);
}

class ResizeHandshake : public ::testing::TestWithParam<HostKind> {};

TEST_P(ResizeHandshake, EveryGestureEndsWithFrameWindowAndReportedSizeAlike) {
  WindowRig rig;
  FakeHost host(GetParam(), rig);

  clickHotspot(rig, "layout:compact");
  EXPECT_EQ(rig.window->requestedState(), (WindowState{1, 1.0f}));
  expectSettled(rig, host, "compact");

  dragCorner(rig, {20, 40, 60});
  EXPECT_NEAR(rig.window->requestedState().scale_, 1240.0 / 1180, 1e-5);
  expectSettled(rig, host, "corner drag, compact");

  doubleClickCorner(rig);
  EXPECT_EQ(rig.window->requestedState(), (WindowState{1, 1.0f})) << "the reset holds";
  expectSettled(rig, host, "double click, compact");

  clickHotspot(rig, "layout:standard");
  EXPECT_EQ(rig.window->requestedState(), (WindowState{0, 1.0f}));
  expectSettled(rig, host, "standard");

  dragCorner(rig, {60, 120, 40});  // out and back in within one drag
  EXPECT_NEAR(rig.window->requestedState().scale_, 1220.0 / 1180, 1e-5);
  expectSettled(rig, host, "corner drag, standard");
}

INSTANTIATE_TEST_SUITE_P(Hosts, ResizeHandshake,
                         ::testing::Values(HostKind::comparesFirst, HostKind::setsInside, HostKind::leavesItToTheWindow,
                                           HostKind::keepsItsFrame),
                         [](const ::testing::TestParamInfo<HostKind>& param) {
                           std::string name = nameOf(param.param);
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

// While the host handles the request it is told the size on screen: a host that compares what
// it is asked with what the view reports would otherwise see nothing to do.
TEST(ResizeHandshakeSizes, TheViewReportsTheSizeOnScreenWhileTheHostHandlesTheRequest) {
  WindowRig rig;
  std::vector<Size> seen;
  rig.answerResize = [&](int, int) {
    Size s;
    rig.window->pixelSize(s.first, s.second);
    seen.push_back(s);
    return true;
  };
  clickHotspot(rig, "layout:compact");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Size(1180, 760));
  Size after;
  rig.window->pixelSize(after.first, after.second);
  EXPECT_EQ(after, Size(1180, 620)) << "granted: the new size";
  EXPECT_EQ(rig.os->pixelHeight(), 620) << "and the window took it";
}

TEST(ResizeHandshakeSizes, TheSizeOnScreenSetAgainDoesNoWork) {
  WindowRig rig;
  rig.os->renderFrame();
  const int redraws = rig.os->redrawRequests();
  const int resizes = rig.os->sizeChanges();
  rig.window->setPixelSize(1180, 760);
  EXPECT_EQ(rig.os->sizeChanges(), resizes);
  EXPECT_EQ(rig.os->redrawRequests(), redraws);
  EXPECT_FALSE(rig.os->redrawPending());
  // A host that keeps the compact layout in its taller frame and sets that size over and over.
  rig.answerResize = [&](int, int) {
    rig.window->setPixelSize(1180, 760);
    return true;
  };
  clickHotspot(rig, "layout:compact");
  rig.os->runFor(1.0);
  rig.os->renderFrame();
  const int redrawsThen = rig.os->redrawRequests();
  const int resizesThen = rig.os->sizeChanges();
  const size_t requestsThen = rig.resizeRequests.size();
  for (int k = 0; k < 10; ++k) rig.window->setPixelSize(1180, 760);
  EXPECT_EQ(rig.os->sizeChanges(), resizesThen);
  EXPECT_EQ(rig.os->redrawRequests(), redrawsThen);
  EXPECT_EQ(rig.resizeRequests.size(), requestsThen) << "no request of the window's own in answer";
  EXPECT_EQ(rig.window->requestedState(), (WindowState{1, 1.0f}));
}

// A host that grants but keeps its frame no matter what is asked once more, and then the size it
// shows counts as its choice: one repeat, no loop.
TEST(ResizeHandshakeSizes, AHostThatKeepsItsFrameIsAskedOnceMore) {
  WindowRig rig(WindowState{0, 1.2f});
  rig.answerResize = [&](int w, int h) {
    rig.window->setPixelSize(w, h);
    return true;
  };
  doubleClickCorner(rig);
  rig.window->setPixelSize(1416, 912);  // the host's frame, at the old scale
  rig.os->runFor(0.05);
  EXPECT_EQ(rig.window->requestedState().scale_, 1.0f) << "not taken as the user's while it settles";
  EXPECT_EQ(rig.resizeRequests.size(), 1u);
  rig.os->runFor(0.2);
  ASSERT_EQ(rig.resizeRequests.size(), 2u) << "asked once more";
  EXPECT_EQ(rig.resizeRequests[1], Size(1180, 760));
  rig.window->setPixelSize(1416, 912);  // and the host keeps its frame again
  rig.os->runFor(2.0);
  EXPECT_EQ(rig.resizeRequests.size(), 2u);
  EXPECT_NEAR(rig.window->requestedState().scale_, 1.2f, 1e-6) << "what it shows is the host's choice";
}

}  // namespace
