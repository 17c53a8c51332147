// The decimal digits of an int that fits 64 bits, written into a buffer the caller holds, so
// that appending them or making a text of them builds no string on the way.
#pragma once
#include <charconv>
#include <cstdint>
#include <string_view>

namespace vkr {

class IntDigits {
 public:
  explicit IntDigits(int64_t value)
      : end_(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr) {}
  IntDigits(const IntDigits&) = delete;
  IntDigits& operator=(const IntDigits&) = delete;
  std::string_view view() const { return {digits_, static_cast<size_t>(end_ - digits_)}; }

 private:
  char digits_[24];  // 20 digits and a sign at most
  char* end_;
};

}  // namespace vkr
