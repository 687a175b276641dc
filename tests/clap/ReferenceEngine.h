// A bare Engine prepared exactly as the plug-in's activation prepares its own (every stored default
// pushed at once), for comparing the plug-in's audio with the engine fed the expected events.
#pragma once

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "params/ParamTable.h"

namespace vessin::clapplugin::test {

class ReferenceEngine {
 public:
  explicit ReferenceEngine(double sampleRate) : engine_(std::make_unique<Engine>()) {
    engine_->prepare(sampleRate);
    for (int32_t id = 0; id < kParamCount; ++id) {
      engine_->setParameter(id, paramTable[id].toPlain(paramTable[id].defaultNormalized()));
    }
  }

  /// One block; returns the left channel (the right one is checked equal).
  std::vector<float> render(const std::vector<EngineEvent>& events, int frames, const Transport* transport = nullptr) {
    std::vector<float> left(frames), right(frames);
    engine_->process(events.data(), static_cast<int>(events.size()), left.data(), right.data(), frames, transport);
    return left;
  }
  /// Events applied with no samples, as a flush or an output-less block does.
  void apply(const std::vector<EngineEvent>& events, const Transport* transport = nullptr) {
    engine_->process(events.data(), static_cast<int>(events.size()), nullptr, nullptr, 0, transport);
  }

  Engine& engine() { return *engine_; }

 private:
  std::unique_ptr<Engine> engine_;
};

inline EngineEvent noteOn(int32_t offset, int pitch, float velocity, int32_t noteId = -1) {
  EngineEvent e;
  e.offset_ = offset;
  e.kind_ = EngineEvent::noteOn;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.noteId_ = noteId;
  e.velocity_ = velocity;
  return e;
}

inline EngineEvent noteOff(int32_t offset, int pitch, int32_t noteId = -1) {
  EngineEvent e = noteOn(offset, pitch, 0.0f, noteId);
  e.kind_ = EngineEvent::noteOff;
  return e;
}

inline EngineEvent paramChange(int32_t offset, int32_t id, double plain) {
  EngineEvent e;
  e.offset_ = offset;
  e.paramId_ = id;
  e.value_ = plain;
  return e;
}

}  // namespace vessin::clapplugin::test
