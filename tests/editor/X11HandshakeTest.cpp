// The size handshake with hosts of different habits (tests/editor/HostedModules.h: one that
// compares the view's size before resizing its frame, as the VST3 SDK's example host does, and
// one that resizes its frame to every request and lays the plug-in's window out at its frame's
// size, as embedding toolkits do), for both built modules under Xvfb: the layout switches, a
// corner drag and its double-click reset, done with the real pointer, each end with the host's
// frame, the plug-in's window and the size the plug-in reports alike, and two idle seconds after
// each bring no request, no configure and no size set by anyone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
// X11 last: its macros must not meet the declarations above.
#include "tests/editor/HostedModules.h"

namespace {

using namespace vessin;
using test::Personality;
using test::Size;
namespace abi = vessin::vst3::abi;

struct Case {
  bool clap;
  Personality personality;
};

class Handshake : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame_.ok()) << "no X display";
    if (GetParam().clap) {
      hosted_ = std::make_unique<test::ClapHosted>(loop_, frame_, GetParam().personality);
    } else {
      hosted_ = std::make_unique<test::Vst3Hosted>(loop_, frame_, GetParam().personality);
    }
    ASSERT_TRUE(hosted_->attach(frame_.id()));
    loop_.run(0.5);
  }

  Size child() const {
    const std::vector<Window> children = frame_.children();
    if (children.size() != 1) return {0, 0};
    int w = 0, h = 0;
    bool mapped = false;
    frame_.childGeometry(children[0], w, h, mapped);
    return {w, h};
  }

  // Frame, window and reported size alike and as expected (width only when height is 0), then
  // two quiet seconds.
  void expectSettledAt(Size expected, const std::string& step) {
    SCOPED_TRACE(step);
    loop_.run(0.6);
    const Size reported = hosted_->reported();
    EXPECT_EQ(reported.first, expected.first);
    if (expected.second > 0) {
      EXPECT_EQ(reported.second, expected.second);
    }
    EXPECT_EQ(frame_.size(), reported) << "the host's frame";
    EXPECT_EQ(child(), reported) << "the plug-in's window";
    const int requests = hosted_->resizeRequests(), sets = hosted_->sizesSet();
    const int configures = frame_.childConfigures_, asked = frame_.childRequests_;
    loop_.run(2.0);
    EXPECT_EQ(hosted_->resizeRequests(), requests) << "idle: a request";
    EXPECT_EQ(hosted_->sizesSet(), sets) << "idle: the host set a size";
    EXPECT_EQ(frame_.childConfigures_, configures) << "idle: the window was configured";
    EXPECT_EQ(frame_.childRequests_, asked) << "idle: the window asked to be configured";
  }

  void click(float x, float y, int count = 1) {
    const std::string window = std::to_string(frame_.id());
    ASSERT_TRUE(test::xdotool(loop_, {"mousemove", "--window", window, std::to_string(static_cast<int>(x)),
                                      std::to_string(static_cast<int>(y)), "click", "--repeat", std::to_string(count),
                                      "--delay", "80", "1"}));
  }
  void clickHotspot(int layout, const char* name) {
    const ui::Panel panel(ui::panelDescription(layout), ui::embeddedFonts());
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(panel.hotspotRect(name, x, y, w, h)) << name;
    const float s = static_cast<float>(hosted_->reported().first) / panel.width_;
    click((x + w / 2) * s, (y + h / 2) * s);
  }
  Size corner() const {
    const Size r = hosted_->reported();
    return {r.first - 5, r.second - 5};
  }
  void dragCorner(std::initializer_list<int> dxs) {
    const std::string window = std::to_string(frame_.id());
    const Size c = corner();
    ASSERT_TRUE(test::xdotool(
        loop_, {"mousemove", "--window", window, std::to_string(c.first), std::to_string(c.second), "mousedown", "1"}));
    loop_.run(0.1);
    for (const int dx : dxs) {
      ASSERT_TRUE(test::xdotool(
          loop_, {"mousemove", "--window", window, std::to_string(c.first + dx), std::to_string(c.second)}));
      loop_.run(0.1);
    }
    ASSERT_TRUE(test::xdotool(loop_, {"mouseup", "1"}));
  }

  test::HostWindow frame_{1180, 760};
  test::PollLoop loop_;
  std::unique_ptr<test::Hosted> hosted_;
};

TEST_P(Handshake, LayoutSwitchesAndCornerGesturesEndWithFrameWindowAndSizeAlike) {
  expectSettledAt({1180, 760}, "opened");
  clickHotspot(0, "layout:compact");
  expectSettledAt({1180, 620}, "compact");
  dragCorner({20, 40, 60});
  expectSettledAt({1240, 0}, "corner drag");
  const Size c = corner();
  click(static_cast<float>(c.first), static_cast<float>(c.second), 2);
  expectSettledAt({1180, 620}, "double click in the corner");
  clickHotspot(1, "layout:standard");
  expectSettledAt({1180, 760}, "standard");
}

INSTANTIATE_TEST_SUITE_P(Hosts, Handshake,
                         ::testing::Values(Case{false, Personality::sdk}, Case{false, Personality::gtk},
                                           Case{true, Personality::sdk}, Case{true, Personality::gtk}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.clap ? "Clap_" : "Vst3_") + test::nameOf(param.param.personality);
                         });

}  // namespace
