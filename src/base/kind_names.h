// The names of the value kinds, shared by the front end (typed array literals) and the values.
#pragma once

namespace vkr {

// Indexed by kind code: the words scripts write before a typed array literal ("int.[1, 2]") and
// the kind names messages show.
inline constexpr const char* kKindNames[] = {"noth", "int",  "float", "str",  "arr", "list",
                                             "pair", "bool", "byte",  "func", "id",  "span"};
inline constexpr int kKindNameCount = static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]);
// Span is the last kind; a span holds no spans, so no array literal is typed with it.
inline constexpr int kSpanKindCode = kKindNameCount - 1;

}  // namespace vkr
