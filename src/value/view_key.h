// Keys that tell container views apart, for the cycle guards of the walks over nested values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vkr {

// A container met during a walk: its shared storage and the stretch of it the view covers. Views
// of one buffer with other stretches can nest without a cycle, so the stretch is part of the
// key (0 and 0 for a pair).
struct ViewKey {
  const void* storage;
  uint64_t start;
  uint64_t length;
  friend bool operator==(const ViewKey&, const ViewKey&) = default;
};
struct ViewKeyHash {
  size_t operator()(const ViewKey& k) const {
    return (std::hash<const void*>()(k.storage) * 31 + k.start) * 31 + k.length;
  }
};

// Two containers met together by a walk that compares two values.
struct ViewKeyPair {
  ViewKey x;
  ViewKey y;
  friend bool operator==(const ViewKeyPair&, const ViewKeyPair&) = default;
};
struct ViewKeyPairHash {
  size_t operator()(const ViewKeyPair& k) const {
    return ViewKeyHash()(k.x) * 31 + ViewKeyHash()(k.y);
  }
};

}  // namespace vkr
