// The state extension: the whole instance as one little-endian byte stream (version 5): the 54
// parameter values, the committed take as a take blob, the presetter's "PRS1" chunk and the
// window's "WIN1" block, the last three each with its length in front. The reader accepts versions
// 1 to 5, builds everything aside and applies it only when the whole state is sound.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "clap/Extensions.h"
#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "ui/window/PanelWindow.h"

namespace vessin::clapplugin {
namespace {

constexpr uint32_t kStateVersion = 5;
/// The longest state the reader accepts; room for every part at its longest.
constexpr size_t kMaxStateBytes = 134092;
constexpr size_t kMaxPresetterPart = 256;
constexpr size_t kMaxWindowPart = 64;
constexpr size_t kReadPiece = 4096;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void putF64(std::vector<uint8_t>& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
}

template <typename Bytes>
void putPart(std::vector<uint8_t>& out, const Bytes& part) {
  putU32(out, static_cast<uint32_t>(part.size()));
  out.insert(out.end(), part.begin(), part.end());
}

/// Bounds-checked little-endian reads over the bytes of a state.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t remaining() const { return bytes_.size() - pos_; }
  size_t position() const { return pos_; }
  const uint8_t* here() const { return bytes_.data() + pos_; }
  void skip(size_t n) { pos_ += n; }

  bool u32(uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(bytes_[pos_ + k]) << (8 * k);
    pos_ += 4;
    return true;
  }
  bool f64(double& v) {
    if (remaining() < 8) return false;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(bytes_[pos_ + k]) << (8 * k);
    std::memcpy(&v, &bits, 8);
    pos_ += 8;
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

/// Everything a state holds, read aside.
struct LoadedState {
  std::unique_ptr<ParamList> params_ = std::make_unique<ParamList>();
  std::unique_ptr<PostedTake> take_ = std::make_unique<PostedTake>();
  std::vector<uint8_t> takeBlob_;
  ui::PresetterState presetter_;
  ui::WindowState window_;
};

// Reads the whole stream: pieces of up to 4096 bytes until a read returns 0. A negative read, a
// read claiming more than was asked, or more bytes than any state holds fails.
bool readStream(const clap_istream* stream, std::vector<uint8_t>& bytes) {
  if (stream == nullptr || stream->read == nullptr) return false;
  uint8_t piece[kReadPiece];
  for (;;) {
    const int64_t n = stream->read(stream, piece, sizeof(piece));
    if (n == 0) return true;
    if (n < 0 || n > static_cast<int64_t>(sizeof(piece))) return false;
    if (bytes.size() + static_cast<size_t>(n) > kMaxStateBytes) return false;
    bytes.insert(bytes.end(), piece, piece + n);
  }
}

std::optional<LoadedState> parseState(const std::vector<uint8_t>& bytes) {
  Reader in(bytes);
  uint32_t version = 0;
  uint32_t pairCount = 0;
  if (!in.u32(version) || !in.u32(pairCount) || version < 1 || version > kStateVersion) return std::nullopt;

  LoadedState state;
  bool present[kParamCount] = {};
  for (uint32_t k = 0; k < pairCount; ++k) {
    uint32_t id = 0;
    double value = 0.0;
    if (in.remaining() < 12 || !in.u32(id) || !in.f64(value)) return std::nullopt;
    if (!isVisibleParamId(id) || !std::isfinite(value) || value < 0.0 || value > 1.0) continue;
    state.params_->pairs_.push_back({id, migrateParamValue(static_cast<int>(version), static_cast<int32_t>(id), value)});
    present[id] = true;
  }
  // States from before the follower and the accent listener existed: those start switched off.
  for (const int32_t id : {followPull, followPocket, listenAccent}) {
    if (!present[id]) state.params_->pairs_.push_back({static_cast<uint32_t>(id), 0.0});
  }

  if (version >= 3) {
    uint32_t takeBytes = 0;
    if (!in.u32(takeBytes) || takeBytes > kTakeBlobMaxBytes || in.remaining() < takeBytes) return std::nullopt;
    if (takeBytes > 0) {
      if (!readTakeBlob(in.here(), takeBytes, state.take_->take_)) return std::nullopt;
      state.takeBlob_.assign(in.here(), in.here() + takeBytes);
    }
    in.skip(takeBytes);
  }

  // The presetter and window parts are optional; a part that cannot be read leaves its default.
  uint32_t presetterBytes = 0;
  if (in.u32(presetterBytes) && presetterBytes <= kMaxPresetterPart && in.remaining() >= presetterBytes) {
    ui::decodePresetterState(in.here(), presetterBytes, state.presetter_);
    in.skip(presetterBytes);
    uint32_t windowBytes = 0;
    if (in.u32(windowBytes) && windowBytes <= kMaxWindowPart && in.remaining() >= windowBytes) {
      ui::decodeWindowState(in.here(), windowBytes, state.window_);
    }
  }
  return state;
}

// Posting a list frees one the audio thread has not taken yet. The ids that only the waiting list
// carries go into the new one, ahead of its own pairs, with the values stored for them now, so that
// they still reach the engine.
void carryWaitingIds(const ParamList* waiting, ParamList& list, const Plugin& plugin) {
  if (waiting == nullptr) return;
  bool carried[kParamCount] = {};
  for (const ParamList::Pair& pair : list.pairs_) carried[pair.id_] = true;
  std::vector<ParamList::Pair> kept;
  for (const ParamList::Pair& pair : waiting->pairs_) {
    if (!isParamId(pair.id_) || carried[pair.id_]) continue;
    carried[pair.id_] = true;
    kept.push_back({pair.id_, plugin.paramValue(static_cast<int32_t>(pair.id_))});
  }
  list.pairs_.insert(list.pairs_.begin(), kept.begin(), kept.end());
}

// Both allocate; running out of memory is a failed save or load, never an exception in the host.
bool stateSave(const clap_plugin* plugin, const clap_ostream* stream) {
  try {
    return Plugin::from(plugin).saveState(stream);
  } catch (...) {
    return false;
  }
}

bool stateLoad(const clap_plugin* plugin, const clap_istream* stream) {
  try {
    return Plugin::from(plugin).loadState(stream);
  } catch (...) {
    return false;
  }
}

}  // namespace

const clap_plugin_state stateExtension = {stateSave, stateLoad};

bool Plugin::saveState(const clap_ostream* stream) {
  if (stream == nullptr || stream->write == nullptr) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(1024);
  putU32(bytes, kStateVersion);
  putU32(bytes, kParamCount);
  for (int32_t id = 0; id < kParamCount; ++id) {
    putU32(bytes, static_cast<uint32_t>(id));
    putF64(bytes, paramValue(id));
  }
  // Until the audio thread has installed every posted take, the newest one exists only as its bytes.
  if (takeInstalled_.load() == takesPosted_.load()) {
    Take committed;
    engine_.recorder_.copyTake(committed);
    putPart(bytes, writeTakeBlob(committed));
  } else {
    putPart(bytes, takeBlob_);
  }
  putPart(bytes, ui::encodePresetterState(presetter_));
  putPart(bytes, ui::encodeWindowState(window_));

  size_t written = 0;
  while (written < bytes.size()) {
    const uint64_t remaining = bytes.size() - written;
    const int64_t n = stream->write(stream, bytes.data() + written, remaining);
    if (n < 1 || static_cast<uint64_t>(n) > remaining) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool Plugin::loadState(const clap_istream* stream) {
  std::vector<uint8_t> bytes;
  if (!readStream(stream, bytes)) return false;
  std::optional<LoadedState> state = parseState(bytes);
  if (!state) return false;
  carryWaitingIds(pendingParams_.peekPending(), *state->params_, *this);

  for (const ParamList::Pair& pair : state->params_->pairs_) setParamValue(static_cast<int32_t>(pair.id_), pair.value_);
  if (active_.load() == 0) {
    for (const ParamList::Pair& pair : state->params_->pairs_) {
      const auto id = static_cast<int32_t>(pair.id_);
      engine_.setParameter(id, paramTable[id].toPlain(pair.value_));
    }
  }
  // The audio thread applies the list again at its next block or active flush.
  pendingParams_.post(std::move(state->params_));
  // An empty take is posted too: it clears the committed take once installed.
  postTake(std::move(state->take_), std::move(state->takeBlob_));
  presetter_ = std::move(state->presetter_);
  window_ = state->window_;
  if (panelWindow_) {
    // The state is applied by now: a window that cannot follow does not make the load fail.
    try {
      panelWindow_->setPresetterState(presetter_);
      panelWindow_->setWindowState(window_);
    } catch (...) {
    }
    // A size the host refused leaves the window as it was: the saved state says what it shows.
    window_ = panelWindow_->requestedState();
  }
  if (hostParams_ != nullptr && hostParams_->rescan != nullptr) hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
  return true;
}

}  // namespace vessin::clapplugin
