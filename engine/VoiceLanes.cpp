// Copies between the Voice records and the lane layout of the kernel.
#include "engine/VoiceLanes.h"

#include <limits>

namespace vessin {
namespace {

// The stage is widened to double so the kernel can keep it in the same kind of vector as the
// levels; small whole numbers survive this exactly, and storeEnvelope narrows it back.
void loadEnvelope(VoiceLanes::EnvelopeLanes& lanes, int l, const Envelope& e) {
  lanes.attack_[l] = e.attack_;
  lanes.decay_[l] = e.decay_;
  lanes.release_[l] = e.release_;
  lanes.sustain_[l] = e.sustain_;
  lanes.value_[l] = e.value_;
  lanes.stage_[l] = static_cast<double>(e.stage_);
}

// Only the level and the stage go back; attack, decay, release and sustain are inputs here, so the
// record keeps its own.
void storeEnvelope(const VoiceLanes::EnvelopeLanes& lanes, int l, Envelope& e) {
  e.value_ = lanes.value_[l];
  e.stage_ = static_cast<int32_t>(lanes.stage_[l]);
}

// Lane l takes the values of lane 0, so that a vector's spare lanes compute something harmless.
template <class T>
void repeatFirst(T* field, int from, int capacity = VoiceLanes::kCapacity) {
  // Lane 0 must be filled before this runs. With from equal to capacity there are no spare lanes
  // and nothing is written.
  for (int l = from; l < capacity; ++l) field[l] = field[0];
}

}  // namespace

// Works in two passes, counting and then copying, and packs the active voices without gaps. Active
// voices beyond kCapacity get no lane, and store leaves their records as they were.
void VoiceLanes::load(const Voice* voices, int voiceCount) {
  int count = 0;
  // The oscillator lane index needs the final number of lanes before the first voice is copied.
  // This loop has the same cap as the next one, so count ends equal to n.
  for (int v = 0; v < voiceCount && count < kCapacity; ++v) count += voices[v].active_ != 0 ? 1 : 0;
  int n = 0;
  for (int v = 0; v < voiceCount && n < kCapacity; ++v) {
    const Voice& x = voices[v];
    if (x.active_ == 0) continue;
    voice_[n] = v;
    note_[n] = x.note_;
    glidedPitch_[n] = x.glidedPitch_;
    tuningSemitones_[n] = x.tuningCents_ / 100.0;
    keyboard_[n] = x.part_ == 0 ? 1.0 : 0.0;
    for (int o = 0; o < 3; ++o) {
      const Oscillator& src = x.osc_[o];
      // With voices 0, 2 and 4 active, count is 3 and voice 4 has n = 2, so its oscillator 1 lands
      // in lane 1 * 3 + 2 = 5.
      const int l = o * count + n;
      osc_.phase_[l] = src.phase_;
      osc_.shape_[l] = src.shape_;
      osc_.previousShape_[l] = src.previousShape_;
      osc_.targetShape_[l] = src.targetShape_;
      osc_.crossfade_[l] = src.crossfade_;
      osc_.cachedPitch_[l] = src.cachedPitch_;
      osc_.increment_[l] = src.increment_;
    }
    loadEnvelope(amp_, n, x.amp_);
    loadEnvelope(filterEnv_, n, x.filterEnv_);
    const LadderFilter& f = x.filter_;
    for (int s = 0; s < 4; ++s) filterStage_[s][n] = f.stage_[s];
    dcState_[n] = f.dcState_;
    previousInput_[n] = f.previousInput_;
    blocker_[n] = f.blocker_;
    filterRate_[n] = f.rate_;
    dcGain_[n] = f.dcGain_;
    blockerPole_[n] = f.blockerPole_;
    noise_[n] = x.noise_;
    keyTrackOctaves_[n] = x.keyTrackOctaves_;
    keyTrackSet_[n] = x.keyTrackSet_;
    cachedKeyPitch_[n] = x.cachedKeyPitch_;
    cachedKeyTrack_[n] = x.cachedKeyTrack_;
    partLevel_[n] = x.partLevel_;
    accentTarget_[n] = x.accentTarget_;
    accent_[n] = x.accent_;
    cachedAccent_[n] = x.cachedAccent_;
    accentGain_[n] = x.accentGain_;
    active_[n] = 1.0;
    ++n;
  }
  count_ = n;
  for (TableLanes& t : tables_) {
    for (int l = 0; l < kOscillatorCapacity; ++l) {
      // NaN compares unequal to every key, itself included, so no table remembered from an earlier
      // load can pass for a match.
      t.key_[l] = std::numeric_limits<double>::quiet_NaN();
      t.length_[l] = 1.0;
      t.samples_[l] = nullptr;
    }
  }
  // Without an active voice lane 0 was not written by this call, so there is nothing valid to
  // repeat.
  if (n == 0) return;
  // The spare lanes of the last vector.
  for (double* field : {note_, glidedPitch_, tuningSemitones_, keyboard_, dcState_, previousInput_, blocker_,
                        filterRate_, dcGain_, blockerPole_, keyTrackOctaves_, keyTrackSet_, cachedKeyPitch_,
                        cachedKeyTrack_, partLevel_, accentTarget_, accent_, cachedAccent_, accentGain_, active_}) {
    repeatFirst(field, n);
  }
  for (double* field : {osc_.phase_, osc_.shape_, osc_.previousShape_, osc_.targetShape_, osc_.crossfade_,
                        osc_.cachedPitch_, osc_.increment_}) {
    // Five voices use oscillator lanes 0 to 14, so 15 to 23 are filled here.
    repeatFirst(field, 3 * n, kOscillatorCapacity);
  }
  for (EnvelopeLanes* e : {&amp_, &filterEnv_}) {
    for (double* field : {e->attack_, e->decay_, e->release_, e->sustain_, e->value_, e->stage_}) repeatFirst(field, n);
  }
  for (double* field : filterStage_) repeatFirst(field, n);
  // The noise state is uint32_t, so it cannot join the lists of double pointers above.
  repeatFirst(noise_, n);
}

// Needs the same voice array that load read, because voice_ holds indices into it, and an
// unchanged count_. Fields that load only reads, such as the note, target shape and accent target,
// are not written back.
void VoiceLanes::store(Voice* voices) const {
  for (int n = 0; n < count_; ++n) {
    Voice& x = voices[voice_[n]];
    x.glidedPitch_ = glidedPitch_[n];
    for (int o = 0; o < 3; ++o) {
      Oscillator& dst = x.osc_[o];
      // Must mirror the index in load, with count_ in the place of count.
      const int l = o * count_ + n;
      dst.phase_ = osc_.phase_[l];
      dst.shape_ = static_cast<int32_t>(osc_.shape_[l]);
      dst.previousShape_ = static_cast<int32_t>(osc_.previousShape_[l]);
      dst.crossfade_ = static_cast<int32_t>(osc_.crossfade_[l]);
      dst.cachedPitch_ = osc_.cachedPitch_[l];
      dst.increment_ = osc_.increment_[l];
    }
    storeEnvelope(amp_, n, x.amp_);
    storeEnvelope(filterEnv_, n, x.filterEnv_);
    LadderFilter& f = x.filter_;
    for (int s = 0; s < 4; ++s) f.stage_[s] = filterStage_[s][n];
    f.dcState_ = dcState_[n];
    f.previousInput_ = previousInput_[n];
    f.blocker_ = blocker_[n];
    x.noise_ = noise_[n];
    x.keyTrackOctaves_ = keyTrackOctaves_[n];
    x.keyTrackSet_ = static_cast<uint8_t>(keyTrackSet_[n]);
    x.cachedKeyPitch_ = cachedKeyPitch_[n];
    x.cachedKeyTrack_ = cachedKeyTrack_[n];
    x.partLevel_ = partLevel_[n];
    x.accent_ = accent_[n];
    x.cachedAccent_ = cachedAccent_[n];
    x.accentGain_ = accentGain_[n];
    // A voice whose lane was cleared becomes inactive here, so the next load skips it and packs
    // the later voices one lane lower.
    x.active_ = active_[n] != 0.0 ? 1 : 0;
  }
}

}  // namespace vessin
