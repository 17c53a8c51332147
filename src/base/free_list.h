// FreeList: objects of one kind kept per thread for reuse, so hot paths need not make them anew.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace vkr {

// Up to kLimit handles (unique or shared pointers) per thread. Objects may be handed back after
// their thread's list is gone (in static destructors); the list then takes nothing, and the
// caller frees the object as usual.
template <typename Handle, size_t kLimit>
class FreeList {
 public:
  // A kept handle, or an empty one when none is kept.
  static Handle Take() {
    if (gone_ || List().free.empty()) return Handle();
    Handle kept = std::move(List().free.back());
    List().free.pop_back();
    return kept;
  }
  // Keeps the handle unless the list is full or gone; gives whether it was kept.
  static bool Give(Handle& handle) {
    if (gone_ || List().free.size() >= kLimit) return false;
    List().free.push_back(std::move(handle));
    return true;
  }

 private:
  struct Kept {
    std::vector<Handle> free;
    ~Kept() { gone_ = true; }
  };
  static Kept& List() {
    thread_local Kept kept;
    return kept;
  }
  // Needs no destruction, so it can be read after the list is gone.
  static inline thread_local bool gone_ = false;
};

}  // namespace vkr
