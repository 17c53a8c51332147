// The one formatting helper of the reports: a printf-style pattern of the message catalogue filled
// with texts and numbers into a string of exactly the size it needs.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace vkr {
namespace format_detail {

// One argument as the formatter takes it: a text, taken whole (any byte, a zero byte too), or a
// number printed by the conversion of its place in the pattern.
struct Arg {
  enum class Kind { Text, Char, Signed, Unsigned, Floating } kind = Kind::Text;
  std::string_view text;
  long long whole = 0;
  unsigned long long natural = 0;
  double floating = 0;
};

inline Arg MakeArg(std::string_view text) { return {Arg::Kind::Text, text, 0, 0, 0}; }
inline Arg MakeArg(const std::string& text) { return MakeArg(std::string_view(text)); }
inline Arg MakeArg(const char* text) { return MakeArg(std::string_view(text ? text : "")); }
inline Arg MakeArg(char c) { return {Arg::Kind::Char, {}, c, 0, 0}; }
template <std::signed_integral T>
Arg MakeArg(T n) {
  return {Arg::Kind::Signed, {}, static_cast<long long>(n), 0, 0};
}
template <std::unsigned_integral T>
Arg MakeArg(T n) {
  return {Arg::Kind::Unsigned, {}, 0, static_cast<unsigned long long>(n), 0};
}
inline Arg MakeArg(double x) { return {Arg::Kind::Floating, {}, 0, 0, x}; }

std::string Fill(std::string_view pattern, const Arg* args, size_t count);

}  // namespace format_detail

// `pattern` with each conversion (%s, %d, %lld, %llu, %x, %g, %02d, ...) replaced, in order, by
// the next argument, as printf prints it; %% is a percent sign. A text argument fills its place
// whole whatever the conversion letter, so a message may carry any byte of a script's text.
template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  const format_detail::Arg list[] = {format_detail::MakeArg(args)..., format_detail::Arg{}};
  return format_detail::Fill(pattern, list, sizeof...(Args));
}

}  // namespace vkr
