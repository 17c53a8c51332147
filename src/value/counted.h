// Counted: heap objects shared by values, with the reference count inside the object, and Ref,
// the handle that holds one.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "value/small_blocks.h"

namespace vkr {

// A heap object that values share: texts, list buffers, pair maps, big numbers, spans, functions.
// The count is atomic because copies of a value may be held by tasks on other threads (a text
// passed to a pool worker, say); the destructor is virtual so that a value can release whatever
// its object is without knowing its type.
class Counted {
 public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

#if VKR_POOLED_SMALL_BLOCKS
  // Counted objects are small and many: their blocks come from this thread's free lists. The
  // destructor is virtual, so a deletion passes the size of the object's own type.
  static void* operator new(size_t size) { return small_blocks::Allocate(size); }
  static void operator delete(void* block, size_t size) { small_blocks::Free(block, size); }
#endif

  void Retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one holder; the last one disposes of the object.
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) Dispose();
  }
  // How many holders share the object.
  uint32_t Holders() const { return refs_.load(std::memory_order_acquire); }

 protected:
  // Called when the last holder lets go: frees the object, unless a kind of object keeps its
  // memory a while (a list buffer that the cycle finder still lists).
  virtual void Dispose() const { delete this; }

 private:
  mutable std::atomic<uint32_t> refs_{0};
};

// An owning handle of a counted object, or of none.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : p_(object) {
    if (p_) p_->Retain();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <typename U>
  Ref(Ref<U> other) : p_(other.Detach()) {}  // NOLINT: a handle of a derived object converts
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { Ref().swap(*this); }
  void swap(Ref& other) noexcept { std::swap(p_, other.p_); }
  // Gives up the handle's count without releasing it; the caller now owns it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Takes over a count the caller owned (one Detach gave).
  static Ref Adopt(T* object) {
    Ref r;
    r.p_ = object;
    return r;
  }
  friend bool operator==(const Ref& x, const Ref& y) { return x.p_ == y.p_; }

 private:
  T* p_ = nullptr;
};

template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vkr
