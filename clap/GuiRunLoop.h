// The host's run loop for the plug-in window, through "clap.timer-support" and
// "clap.posix-fd-support": one timer and one watched descriptor, whose calls the plug-in's
// on_timer and on_fd forward here. Without those host extensions the window is not animated.
// [main-thread] throughout.
#pragma once

#include "clap/abi/Abi.h"
#include "ui/platform/PlatformWindow.h"

namespace vessin::clapplugin {

class GuiRunLoop final : public ui::HostRunLoop {
 public:
  /// The host and its two extensions (either may be null).
  void setHost(const clap_host* host, const clap_host_timer_support* timers, const clap_host_posix_fd_support* fds) {
    host_ = host;
    timers_ = timers;
    fds_ = fds;
  }

  bool startTimer(Handler* handler, int32_t periodMs) override {
    stopTimer();
    if (timers_ == nullptr || timers_->register_timer == nullptr || handler == nullptr || periodMs <= 0) return false;
    clap_id id = CLAP_INVALID_ID;
    if (!timers_->register_timer(host_, static_cast<uint32_t>(periodMs), &id) || id == CLAP_INVALID_ID) return false;
    timerId_ = id;
    timerHandler_ = handler;
    return true;
  }
  void stopTimer() override {
    if (timerHandler_ == nullptr) return;
    timerHandler_ = nullptr;
    if (timers_->unregister_timer != nullptr) timers_->unregister_timer(host_, timerId_);
    timerId_ = CLAP_INVALID_ID;
  }
  bool watchFd(Handler* handler, int fd) override {
    unwatchFd();
    if (fds_ == nullptr || fds_->register_fd == nullptr || handler == nullptr || fd < 0) return false;
    if (!fds_->register_fd(host_, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR)) return false;
    fd_ = fd;
    fdHandler_ = handler;
    return true;
  }
  void unwatchFd() override {
    if (fdHandler_ == nullptr) return;
    fdHandler_ = nullptr;
    if (fds_->unregister_fd != nullptr) fds_->unregister_fd(host_, fd_);
    fd_ = -1;
  }

  /// The host's on_timer: only our own timer reaches the window.
  void timerFired(clap_id id) const {
    if (timerHandler_ != nullptr && id == timerId_) timerHandler_->onHostTimer();
  }
  /// The host's on_fd: only our own descriptor reaches the window.
  void fdReady(int fd) const {
    if (fdHandler_ != nullptr && fd == fd_) fdHandler_->onHostFd(fd);
  }

 private:
  const clap_host* host_ = nullptr;
  const clap_host_timer_support* timers_ = nullptr;
  const clap_host_posix_fd_support* fds_ = nullptr;
  Handler* timerHandler_ = nullptr;
  clap_id timerId_ = CLAP_INVALID_ID;
  Handler* fdHandler_ = nullptr;
  int fd_ = -1;
};

}  // namespace vessin::clapplugin
