// Our own declarations of the CLAP 1.2.11 interface (the published headers are not installed here):
// the version record, ids, string sizes and the fixed-point time base shared by the other records.
// Layouts follow the published ABI for x86-64; every record's size is pinned below it.
#pragma once

#include <cstdint>

extern "C" {

/// The CLAP version a record was built against.
struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
typedef clap_version clap_version_t;
static_assert(sizeof(clap_version) == 12);

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 11;
inline constexpr clap_version CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

/// Ids of parameters, ports, timers; all bits set means none.
typedef uint32_t clap_id;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

/// Capacities of the fixed text fields (terminator included).
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

/// Musical and real time as signed fixed point: value × 2^31.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
inline constexpr int64_t CLAP_BEATTIME_FACTOR = int64_t{1} << 31;
inline constexpr int64_t CLAP_SECTIME_FACTOR = int64_t{1} << 31;

}  // extern "C"
