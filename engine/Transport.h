// The host's musical position for one block, as the wrappers hand it to Engine::process.
#pragma once

#include <cstdint>

namespace vessin {

/// One block's transport. Positions are in quarter-note beats, tempo in quarter notes per minute.
struct Transport {
  uint8_t playing_ = 0;
  double position_ = 0.0;
  double tempo_ = 120.0;
  double barStart_ = 0.0;
  int32_t numerator_ = 4;
  int32_t denominator_ = 4;
};

}  // namespace vessin
