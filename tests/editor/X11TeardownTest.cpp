// The paths on which hosts end the plug-in's window, for both built modules under Xvfb: a parent
// id that names no window or one destroyed just before, the parent destroyed while the window is
// in it (then the window removed, or the instance destroyed), the instance destroyed with its
// window open, ten attaches and removals in a row, and the module unloaded after its window was
// shown. The host (this process) survives each with the plug-in API's expected answers: an X
// error of the plug-in's connection would end it (tests/editor/X11Host.h), and nothing may stay
// registered with its run loop nor be left in its window.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>

// X11 last: its macros must not meet the declarations above.
#include "tests/editor/HostedModules.h"

namespace {

using namespace vessin;

constexpr uint32_t kPaperRgb = 0xF3F0E8;

int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

class Teardown : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<test::Hosted> make(test::HostWindow& frame) const {
    if (GetParam()) return std::make_unique<test::ClapHosted>(loop_, frame);
    return std::make_unique<test::Vst3Hosted>(loop_, frame);
  }

  // A plug-in with its window shown in frame; null (and a failure) when it could not.
  std::unique_ptr<test::Hosted> shownIn(test::HostWindow& frame) {
    auto hosted = make(frame);
    EXPECT_TRUE(frame.ok() && hosted->attach(frame.id()));
    if (!frame.ok()) return nullptr;
    expectShown(frame);
    return hosted;
  }

  // The panel shows in frame: one child, the paper drawn.
  void expectShown(test::HostWindow& frame) {
    loop_.run(3.0, [&] { return frame.children().size() == 1 && frame.pixel(4, 60) == kPaperRgb; });
    EXPECT_EQ(frame.children().size(), 1u);
    EXPECT_EQ(frame.pixel(4, 60), kPaperRgb) << "the panel's paper";
  }

  mutable test::PollLoop loop_;
};

TEST_P(Teardown, AParentThatIsNoWindowIsRefusedAndLeavesNothingBehind) {
  test::HostWindow frame(1180, 760);
  ASSERT_TRUE(frame.ok());
  auto hosted = make(frame);
  Window gone = 0;
  {
    test::HostWindow shortLived(200, 200);
    gone = shortLived.id();
  }
  const Window cases[] = {0x3ffffff0, gone};
  for (const Window parent : cases) {
    EXPECT_FALSE(hosted->attach(parent)) << std::hex << parent;
    loop_.run(0.2);
    EXPECT_EQ(hosted->registrations(), 0) << "nothing on the host's run loop";
    hosted->remove();
  }
  ASSERT_TRUE(hosted->attach(frame.id())) << "a real parent afterwards";
  expectShown(frame);
  hosted->remove();
}

TEST_P(Teardown, TheHostDestroysTheParentWhileTheWindowIsInIt) {
  for (const bool thenDestroyInstance : {false, true}) {
    SCOPED_TRACE(thenDestroyInstance ? "then the instance destroyed" : "then the window removed");
    test::HostWindow frame(1180, 760);
    auto hosted = shownIn(frame);
    ASSERT_NE(hosted, nullptr);
    frame.destroy();
    loop_.run(1.0);  // the window's timer and descriptor keep firing meanwhile
    if (thenDestroyInstance) {
      hosted->destroyInstance();
      EXPECT_EQ(hosted->registrations(), 0);
      continue;
    }
    hosted->remove();
    EXPECT_EQ(hosted->registrations(), 0) << "nothing on the host's run loop";
    test::HostWindow next(1180, 760);
    ASSERT_TRUE(hosted->attach(next.id())) << "a new parent afterwards";
    expectShown(next);
    hosted->remove();
  }
}

TEST_P(Teardown, TheInstanceDestroyedWithItsWindowOpen) {
  test::HostWindow frame(1180, 760);
  auto hosted = shownIn(frame);
  ASSERT_NE(hosted, nullptr);
  hosted->destroyInstance();
  loop_.run(0.2);
  EXPECT_TRUE(frame.children().empty()) << "the window went with it";
  EXPECT_EQ(hosted->registrations(), 0);
}

TEST_P(Teardown, TenAttachesAndRemovalsLeaveNothingBehind) {
  test::HostWindow frame(1180, 760);
  auto hosted = shownIn(frame);
  ASSERT_NE(hosted, nullptr);
  hosted->remove();
  loop_.run(0.1);
  const int descriptors = openDescriptors();
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(hosted->attach(frame.id()));
    expectShown(frame);
    hosted->remove();
    loop_.run(0.1);
    EXPECT_TRUE(frame.children().empty());
    EXPECT_EQ(hosted->registrations(), 0);
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "no X connection left open";
}

// cairo is the host's library too: it keeps the plug-in's fonts in caches of its own and drops
// them later, after the host unloaded the module. Then the host goes on drawing text.
TEST_P(Teardown, AModuleUnloadedAfterItsWindowShowedLeavesTheHostsCairoWorking) {
  {
    test::HostWindow frame(1180, 760);
    auto hosted = shownIn(frame);
    ASSERT_NE(hosted, nullptr);
    hosted->remove();
  }  // the module is unloaded here
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  for (int size = 1; size <= 600; ++size) {
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, 2, 40);
    cairo_show_text(cr, "Kova");  // each size is a scaled font of its own: the caches turn over
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

INSTANTIATE_TEST_SUITE_P(Modules, Teardown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Clap" : "Vst3"; });

}  // namespace
