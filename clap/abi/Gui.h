// Our own declarations of the CLAP gui extension (embedded window, sizes, resize hints) and of the
// two Linux run-loop extensions the window uses: "clap.posix-fd-support" and "clap.timer-support".
#pragma once

#include <cstdint>

#include "clap/abi/Host.h"
#include "clap/abi/Version.h"

extern "C" {

// Function-pointer tables through which host and plug-in drive an embedded window. The plug-in
// fills the clap_plugin_ tables and the host calls them; the clap_host_ tables run the other way.
// Each side finds the other's table by passing the string id declared beside it to get_extension,
// which may return null. A window usually goes through create, set_parent and show, and ends with
// destroy. On Linux the descriptor and timer tables let the host's main loop wake that window.
// Pointers to clap_plugin suffice here, so the type stays incomplete.
struct clap_plugin;

// Compare these ids and api names by content, as strcmp does, never by address: host and plug-in
// are separate modules, each with its own copy of the text.
inline constexpr const char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr const char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr const char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr const char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr const char CLAP_WINDOW_API_WAYLAND[] = "wayland";

/// A native window handle and the api it belongs to (for "x11" an X window id).
struct clap_window {
  // Read this before the union: the text tells which member holds the handle, and nothing else in
  // the record does.
  const char* api;
  union {
    void* cocoa;
    // An unsigned long has 8 bytes on x86-64 Linux but 4 on 64-bit Windows; the pointer members
    // keep the union at 8 bytes on both.
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};
typedef clap_window clap_window_t;
static_assert(sizeof(clap_window) == 16);

// The three bools take bytes 0 to 2 and one padding byte follows, so the ratio starts at offset 4
// and the record ends at 12. A ratio of 16 and 9 means 16:9.
struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};
typedef clap_gui_resize_hints clap_gui_resize_hints_t;
static_assert(sizeof(clap_gui_resize_hints) == 12);

/// Every callback: [main-thread].
struct clap_plugin_gui {
  bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const clap_plugin* plugin);
  bool (*set_scale)(const clap_plugin* plugin, double scale);
  bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const clap_plugin* plugin);
  bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  // Both pointers are in and out: the host passes a proposed size and reads back the nearest one
  // the plug-in accepts. The size takes effect only with set_size, which gets it by value.
  bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
  bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
  void (*suggest_title)(const clap_plugin* plugin, const char* title);
  bool (*show)(const clap_plugin* plugin);
  bool (*hide)(const clap_plugin* plugin);
};
typedef clap_plugin_gui clap_plugin_gui_t;
// Fifteen pointers of 8 bytes make 120. The check catches an added or dropped entry but not two
// swapped ones, which would make the host call the wrong function.
static_assert(sizeof(clap_plugin_gui) == 120);

struct clap_host_gui {
  void (*resize_hints_changed)(const clap_host* host);                       // [thread-safe]
  bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);  // [thread-safe]
  bool (*request_show)(const clap_host* host);                               // [thread-safe]
  bool (*request_hide)(const clap_host* host);                               // [thread-safe]
  void (*closed)(const clap_host* host, bool was_destroyed);                 // [thread-safe]
};
typedef clap_host_gui clap_host_gui_t;
static_assert(sizeof(clap_host_gui) == 40);

inline constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

/// Conditions to watch a file descriptor for.
inline constexpr uint32_t CLAP_POSIX_FD_READ = 1u << 0;
inline constexpr uint32_t CLAP_POSIX_FD_WRITE = 1u << 1;
// The conditions are separate bits, so READ and ERROR together give 1 | 4 = 5.
inline constexpr uint32_t CLAP_POSIX_FD_ERROR = 1u << 2;

struct clap_plugin_posix_fd_support {
  void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);  // [main-thread]
};
typedef clap_plugin_posix_fd_support clap_plugin_posix_fd_support_t;
static_assert(sizeof(clap_plugin_posix_fd_support) == 8);

// The descriptor number is the key for all three calls, so unregister it before closing it; the
// system may give the same number to another file.
struct clap_host_posix_fd_support {
  bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);  // [main-thread]
  bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);    // [main-thread]
  bool (*unregister_fd)(const clap_host* host, int fd);                // [main-thread]
};
typedef clap_host_posix_fd_support clap_host_posix_fd_support_t;
static_assert(sizeof(clap_host_posix_fd_support) == 24);

inline constexpr const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support {
  void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);  // [main-thread]
};
typedef clap_plugin_timer_support clap_plugin_timer_support_t;
static_assert(sizeof(clap_plugin_timer_support) == 8);

struct clap_host_timer_support {
  // The host writes the new id through timer_id. Keep it: on_timer receives it to tell timers
  // apart, and unregister_timer needs it to stop the calls.
  bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);  // [main-thread]
  bool (*unregister_timer)(const clap_host* host, clap_id timer_id);                     // [main-thread]
};
typedef clap_host_timer_support clap_host_timer_support_t;
static_assert(sizeof(clap_host_timer_support) == 16);

}  // extern "C"
