// The X11 platform window on its own under Xvfb, driven through a run loop that the test calls by
// hand: an idle tick or descriptor call sends no request on the window's connection (a host may
// call the handler on every pass of its loop); the timer and the handler are with the host only
// while the window is attached; nothing is drawn while the host hides the window or unmaps its
// own, and what changed meanwhile is drawn when it shows again; the keyboard focus taken for
// typing goes back to the window that had it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ui/canvas/Canvas.h"
#include "ui/platform/X11Window.h"
// X11 last: its macros must not meet the declarations above.
#include "tests/editor/X11Host.h"

namespace {

using namespace vessin;

constexpr uint32_t kPaperRgb = 0xF3F0E8;

// The host's run loop, called by the test.
struct ManualLoop final : ui::HostRunLoop {
  bool startTimer(Handler* handler, int32_t) override {
    timer_ = handler;
    return true;
  }
  void stopTimer() override { timer_ = nullptr; }
  bool watchFd(Handler* handler, int fd) override {
    fdHandler_ = handler;
    fd_ = fd;
    return true;
  }
  void unwatchFd() override { fdHandler_ = nullptr; }
  void tick(int times = 1) {
    for (int k = 0; k < times && timer_ != nullptr; ++k) timer_->onHostTimer();
  }
  void fdReady(int times = 1) {
    for (int k = 0; k < times && fdHandler_ != nullptr; ++k) fdHandler_->onHostFd(fd_);
  }
  Handler* timer_ = nullptr;
  Handler* fdHandler_ = nullptr;
  int fd_ = -1;
};

// Paints the window paper; wants typed text while typing_ is set.
struct PaperClient final : ui::PlatformWindow::Client {
  void draw(ui::Canvas& canvas) override {
    ++draws_;
    canvas.setColor(0xFF000000 | kPaperRgb);
    canvas.fill(0, 0, 4000, 4000);
  }
  void resized() override {}
  void mouseDown(const ui::PointerEvent&) override {}
  void mouseUp(const ui::PointerEvent&) override {}
  void mouseMove(const ui::PointerEvent&) override {}
  void mouseDrag(const ui::PointerEvent&) override {}
  bool keyPress(const ui::KeyEvent&) override { return typing_; }
  bool receivesTextInput() override { return typing_; }
  void textInput(const std::string&) override {}
  void timerCallback() override {}
  bool typing_ = false;
  int draws_ = 0;
};

class X11WindowAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok()) << "no X display";
    window_.setClient(&client_);
    window_.startTimer(16);
    EXPECT_EQ(loop_.timer_, nullptr) << "no timer before the window is attached";
    ASSERT_TRUE(window_.attach(host_.handle(), 400, 300));
    ASSERT_NE(loop_.timer_, nullptr);
    ASSERT_NE(loop_.fdHandler_, nullptr);
    settle();
    ASSERT_EQ(host_.pixel(4, 4), kPaperRgb);
  }
  void TearDown() override {
    window_.detach();
    EXPECT_EQ(loop_.timer_, nullptr);
    EXPECT_EQ(loop_.fdHandler_, nullptr);
  }
  // Lets the server's answers and events arrive and be handled.
  void settle() {
    for (int k = 0; k < 10; ++k) {
      XSync(host_.display(), False);
      usleep(10000);
      loop_.fdReady();
      loop_.tick();
    }
  }

  test::HostWindow host_{400, 300};
  ManualLoop loop_;
  PaperClient client_;
  ui::X11Window window_{&loop_};
};

TEST_F(X11WindowAlone, AnIdleWindowSendsNoRequest) {
  const unsigned long before = window_.lastRequestSerial();
  loop_.fdReady(500);  // a host that reports the connection readable on every pass
  loop_.tick(100);
  EXPECT_EQ(window_.lastRequestSerial(), before);
  window_.setPixelSize(400, 300);  // the size it has
  loop_.tick(10);
  EXPECT_EQ(window_.lastRequestSerial(), before) << "the same size again is no work";
  // Something to draw: the next tick draws it.
  window_.requestRedraw();
  loop_.tick();
  EXPECT_GT(window_.lastRequestSerial(), before);
}

TEST_F(X11WindowAlone, NothingIsDrawnWhileTheWindowCannotBeSeen) {
  host_.unmap();
  settle();
  const int draws = client_.draws_;
  window_.requestRedraw();
  loop_.tick(20);
  EXPECT_EQ(client_.draws_, draws) << "the host unmapped its window";
  host_.map();
  settle();
  EXPECT_EQ(client_.draws_, draws + 1) << "drawn once it shows again";
  EXPECT_EQ(host_.pixel(4, 4), kPaperRgb);

  window_.setShown(false);
  window_.requestRedraw();
  loop_.tick(20);
  EXPECT_EQ(client_.draws_, draws + 1) << "the host hid the window";
  window_.setShown(true);
  loop_.tick();
  EXPECT_EQ(client_.draws_, draws + 2);
}

TEST_F(X11WindowAlone, TheFocusTakenForTypingGoesBackToTheWindowThatHadIt) {
  // The host's frame, then one of its other windows, has the focus when typing starts.
  test::HostWindow other(100, 100);
  for (const Window had : {host_.id(), other.id()}) {
    XSetInputFocus(host_.display(), had, RevertToParent, CurrentTime);
    XSync(host_.display(), False);
    client_.typing_ = true;
    window_.setAcceptsKeystrokes(true);
    window_.requestKeyboardFocus();
    settle();
    EXPECT_EQ(host_.focused(), window_.windowId()) << "typing";
    client_.typing_ = false;  // Enter, Escape or a click elsewhere ended it
    settle();
    EXPECT_EQ(host_.focused(), had) << "given back";
  }
}

}  // namespace
