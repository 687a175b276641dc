// Checks the two WAV files Ardour exported through the plug-in: both stereo, both with sound, left
// equal to right in every frame, and the second equal to the first sample for sample.
// Usage: vst3_wav_check <before.wav> <after.wav>; exit status 0 when every check holds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Filled by readWav chunk by chunk, then judged by check and compared in main. Samples from every
// accepted format end up as floats, full scale being 1.0.
struct Wav {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<float> samples;  // interleaved
};

// Copies the bytes instead of casting the pointer, as i may not be aligned for T. There is no
// bounds check, so the caller must know that sizeof(T) bytes remain, and the value takes the
// host's byte order.
template <class T>
T at(const std::vector<uint8_t>& b, size_t i) {
  T v;
  std::memcpy(&v, b.data() + i, sizeof(T));
  return v;
}

bool readWav(const char* path, Wav& out, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A file that can't be opened leaves b empty and ends here too.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    why = "not a RIFF WAVE file";
    return false;
  }
  uint16_t format = 0, bits = 0;
  for (size_t i = 12; i + 8 <= b.size();) {
    const uint32_t size = at<uint32_t>(b, i + 4);
    const size_t body = i + 8;
    // A chunk that claims more bytes than remain ends the scan, so a truncated data chunk
    // contributes no samples.
    if (body + size > b.size()) break;
    if (std::memcmp(b.data() + i, "fmt ", 4) == 0 && size >= 16) {
      format = at<uint16_t>(b, body);
      out.channels = at<uint16_t>(b, body + 2);
      out.rate = at<uint32_t>(b, body + 4);
      bits = at<uint16_t>(b, body + 14);
      if (format == 0xFFFE && size >= 26) format = at<uint16_t>(b, body + 24);  // extensible: sub-format
    } else if (std::memcmp(b.data() + i, "data", 4) == 0) {
      // The sample width comes from the fmt chunk, so that must come first: with bits still 0, the
      // first pass lands in the unsupported branch and returns.
      for (size_t k = body; k + bits / 8 <= body + size; k += bits / 8) {
        if (format == 3 && bits == 32) out.samples.push_back(at<float>(b, k));
        else if (format == 1 && bits == 16) out.samples.push_back(at<int16_t>(b, k) / 32768.0f);
        else if (format == 1 && bits == 24) {
          // Shifting the three bytes to the top of the word puts their sign bit in bit 31: bytes
          // 00 00 C0 become 0xC0000000, which scales to -0.5.
          const int32_t v = (b[k] | (b[k + 1] << 8) | (b[k + 2] << 16)) << 8;
          out.samples.push_back(static_cast<float>(v / 2147483648.0));
        } else {
          why = "unsupported sample format";
          return false;
        }
      }
    }
    // Chunks are padded to even length: one of 5 bytes with its body at 20 is followed by the next
    // at 26.
    i = body + size + (size & 1);
  }
  if (out.channels == 0 || out.samples.empty()) {
    why = "no fmt or data chunk";
    return false;
  }
  return true;
}

bool check(const char* path, Wav& w) {
  std::string why;
  if (!readWav(path, w, why)) {
    std::printf("%s: %s\n", path, why.c_str());
    return false;
  }
  if (w.channels != 2) {
    std::printf("%s: %u channels, expected 2\n", path, w.channels);
    return false;
  }
  const size_t frames = w.samples.size() / 2;
  double peak = 0.0, energy = 0.0;
  size_t unequal = 0;
  for (size_t i = 0; i < frames; ++i) {
    const float l = w.samples[2 * i], r = w.samples[2 * i + 1];
    // Compares bits, so 0.0 and -0.0 count as unequal.
    if (std::memcmp(&l, &r, sizeof(float)) != 0) ++unequal;
    peak = std::fmax(peak, std::fabs(l));
    energy += double(l) * l;
  }
  const double rms = std::sqrt(energy / double(frames));
  std::printf("%s: %zu frames at %u Hz, peak %.4f, rms %.5f, %zu frames with left != right\n", path, frames, w.rate,
              peak, rms, unequal);
  bool ok = true;
  // Written as a negation so that a NaN rms, as from zero frames, fails as well.
  if (!(peak > 0.01 && rms > 0.001)) {
    std::printf("%s: no sound\n", path);
    ok = false;
  }
  if (unequal != 0) {
    std::printf("%s: left and right differ\n", path);
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: %s <before.wav> <after.wav>\n", argv[0]);
    return 2;
  }
  Wav before, after;
  bool ok = check(argv[1], before);
  // check stands before && so that the second file is reported even if the first failed.
  ok = check(argv[2], after) && ok;
  if (ok) {
    // Holds the differing index plus one, leaving 0 to mean equal; unequal lengths set 1 and skip
    // the loop.
    size_t differ = before.samples.size() == after.samples.size() ? 0 : 1;
    for (size_t i = 0; differ == 0 && i < before.samples.size(); ++i)
      if (std::memcmp(&before.samples[i], &after.samples[i], sizeof(float)) != 0) differ = i + 1;
    if (differ != 0) {
      std::printf("the reloaded session sounds different (first difference at sample %zu)\n", differ - 1);
      ok = false;
    } else {
      std::printf("the reloaded session sounds the same\n");
    }
  }
  std::printf("%s\n", ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
  return ok ? 0 : 1;
}
