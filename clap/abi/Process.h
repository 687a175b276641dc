// Our own declarations of the CLAP audio buffer and process records and the process result codes.
#pragma once

#include <cstdint>

#include "clap/abi/Events.h"

extern "C" {

/// One audio port's channels; exactly one of data32 and data64 is set by the host.
struct clap_audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;  ///< bit n: channel n holds one value throughout the block
};
typedef clap_audio_buffer clap_audio_buffer_t;
static_assert(sizeof(clap_audio_buffer) == 32);

typedef int32_t clap_process_status;
enum : clap_process_status {
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

/// One block. transport is null when the host gives no transport information.
struct clap_process {
  int64_t steady_time;
  uint32_t frames_count;
  const clap_event_transport* transport;
  const clap_audio_buffer* audio_inputs;
  clap_audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};
typedef clap_process clap_process_t;
static_assert(sizeof(clap_process) == 64);

}  // extern "C"
