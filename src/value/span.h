// Spans: fixed runs of elements of one kind, their allocation and the replacement of an element.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.h"

namespace vkr {

// No span may hold more elements than this: a script asking for more gets a report instead of
// exhausting the machine's memory.
inline constexpr uint64_t kMaxSpanLength = uint64_t{1} << 27;
// The bound inside the sandbox, where many short runs share one process's memory.
inline constexpr uint64_t kMaxSandboxSpanLength = uint64_t{1} << 20;

// A span, or the text of why none could be made.
struct SpanResult {
  Span span;
  std::string error;  // empty on success
};

// A fresh span of `length` elements of the kind, each holding the kind's zero value (0, 0.0, an
// empty list, a new empty pair, false, byte 0, an empty function, the empty span). A length of 0
// or less, or the kind noth, gives the empty span. The kinds str, arr and id are refused with
// "unsupported Span content"; a length above `max_length` (kMaxSpanLength, or kMaxSandboxSpanLength
// in the sandbox) with "span too long: N elements".
SpanResult NewSpan(int64_t length, Kind kind, uint64_t max_length);

// A span of `length` ints: start, start + step, start + 2 * step, ..., exact at any size (the
// span `range` makes). A length of 0 or less gives the empty span; one above `max_length` is
// refused with "span too long: N elements", as NewSpan refuses it. When every element fits 64
// bits the run stores none of them: they are computed on reading, until a write into the span
// stores them all (see SpanSet).
SpanResult NewIntRange(const Int& start, const Int& step, int64_t length, uint64_t max_length);

// Replaces element `index` (a negative index counts from the end) by the value, which must be of
// the span's kind. The change is seen by every copy of the span: a run whose elements were
// computed first stores them all in the run the copies share ("span too long: N elements" when
// the machine will not give the memory). Gives the error text or "".
std::string SpanSet(const Span& span, int64_t index, const Value& value);

// Whether runs of the kind always store their elements: spans of lists, pairs and spans, the
// only kinds whose elements hold anything to walk. Their `items` may be read in place.
inline bool RunAlwaysStored(Kind dtype) {
  return dtype == Kind::List || dtype == Kind::Pair || dtype == Kind::Span;
}

// Element j of the span (0 <= j < Length), computed or stored: readers of span elements go
// through here rather than through the run's `items`, unless RunAlwaysStored (the collector,
// equality and the cycle pass read those in place).
Value SpanAt(const Span& span, uint64_t j);

// How many elements (bytes, for a byte span) the span's run holds, computed or stored; 0 for the
// empty span. A span lies within its run: Start + Length <= SpanRunLength(span).
uint64_t SpanRunLength(const Span& span);

// A byte span holding the bytes of the text; no bytes give the empty span.
Span ByteSpan(std::string_view bytes);
// The bytes of a byte span (empty for a span of another kind).
std::string SpanBytes(const Span& span);

}  // namespace vkr
