// Reference counting and interface queries for our VST3 objects, in place of the SDK's object base:
// RefCounted (an atomic count starting at 1, deleting at 0), IPtr (an owning interface pointer)
// and answer(), the one step of a queryInterface chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "vst3/abi/Base.h"

namespace vessin::vst3 {

/// Base of every object we hand to a host. A new object carries one reference.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

 protected:
  /// [any-thread] The new count.
  uint32_t countUp() { return refs_.fetch_add(1) + 1; }
  /// [any-thread] The new count; deletes the object when it reaches 0.
  uint32_t countDown() {
    const uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

/// addRef and release of a class derived from RefCounted, overriding those of all its interfaces.
#define VESSIN_VST3_REFCOUNT                                   \
  uint32_t addRef() override { return countUp(); }             \
  uint32_t release() override { return countDown(); }

/// Forwards the FUnknown methods of interfaces a class adds to those of its base class B.
#define VESSIN_VST3_FORWARD_UNKNOWN(B)                                                            \
  uint32_t addRef() override { return B::addRef(); }                                              \
  uint32_t release() override { return B::release(); }                                            \
  abi::tresult queryInterface(const char* iid, void** obj) override;

/// One step of a queryInterface chain: when iid names interface I, stores self seen as I (through
/// the sub-object Via, which disambiguates FUnknown and IPluginBase), adds a reference, true.
template <class I, class Via = I, class Self>
bool answer(Self* self, const char* iid, void** obj) {
  if (!abi::sameIid(iid, I::iid)) return false;
  I* as = static_cast<I*>(static_cast<Via*>(self));
  as->addRef();
  *obj = as;
  return true;
}

/// The end of a queryInterface chain: nothing matched.
inline abi::tresult noInterface(void** obj) {
  if (obj != nullptr) *obj = nullptr;
  return abi::kNoInterface;
}

/// Runs the body of an entry point that allocates: no exception crosses into the host. Memory
/// exhausted answers kOutOfMemory, anything else kInternalError.
template <class Body>
abi::tresult guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return abi::kOutOfMemory;
  } catch (...) {
    return abi::kInternalError;
  }
}

/// An owning pointer to a reference-counted interface: copies add a reference, destruction releases.
template <class I>
class IPtr {
 public:
  IPtr() = default;
  /// Adds a reference to p (the caller keeps its own).
  IPtr(I* p) : p_(p) {  // NOLINT: implicit on purpose, like a raw pointer
    if (p_ != nullptr) p_->addRef();
  }
  IPtr(const IPtr& other) : IPtr(other.p_) {}
  IPtr(IPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~IPtr() { reset(); }
  IPtr& operator=(const IPtr& other) {
    IPtr copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  IPtr& operator=(IPtr&& other) noexcept {
    IPtr taken(std::move(other));
    std::swap(p_, taken.p_);
    return *this;
  }
  /// Takes over a reference the caller owns (a new object, an out-parameter of queryInterface).
  static IPtr adopt(I* p) {
    IPtr ptr;
    ptr.p_ = p;
    return ptr;
  }
  /// queryInterface of any object for I; empty when it has none.
  template <class From>
  static IPtr query(From* from) {
    if (from == nullptr) return {};
    void* obj = nullptr;
    if (from->queryInterface(I::iid.bytes_, &obj) != abi::kResultOk || obj == nullptr) return {};
    return adopt(static_cast<I*>(obj));
  }
  void reset() {
    if (I* p = std::exchange(p_, nullptr)) p->release();
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

}  // namespace vessin::vst3
