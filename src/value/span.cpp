// Spans: allocation of a run of elements, runs of ints computed from their first element and
// step, replacement of one element, byte spans.
#include "value/span.h"

#include <atomic>
#include <mutex>
#include <new>

#include "base/format.h"
#include "base/messages.h"
#include "base/wide_int.h"

namespace vkr {
namespace {

// The value a fresh element of the kind holds.
Value ZeroElement(Kind kind) {
  switch (kind) {
    case Kind::Int: return Value(Int(0));
    case Kind::Float: return Value(Float());
    case Kind::List: return Value(List{});
    case Kind::Pair: return Value(Pair::New());
    case Kind::Bool: return Value(false);
    case Kind::Byte: return Value(uint8_t{0});
    case Kind::Func: return Value(std::make_shared<Function>());
    case Kind::Span: return Value(Span{});
    default: return Value(Noth{});
  }
}

bool SpanKindSupported(Kind kind) {
  return kind != Kind::Str && kind != Kind::Arr && kind != Kind::Id;
}

// The kinds a span element may take.
bool ElementKind(Kind kind) {
  switch (kind) {
    case Kind::Int:
    case Kind::Float:
    case Kind::List:
    case Kind::Pair:
    case Kind::Bool:
    case Kind::Byte:
    case Kind::Func:
    case Kind::Span: return true;
    default: return false;
  }
}

std::string TooLong(int64_t length) {
  return Format(msg::kSpanTooLong, static_cast<long long>(length));
}

// A computed run's count of elements, or 0 once they are stored. The count is read and cleared
// atomically: a copy of the span on another thread may read the run while one thread stores it.
static_assert(std::atomic_ref<uint64_t>::required_alignment <= alignof(uint64_t));
uint64_t ComputedCount(const SpanRun& run) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(run.computed))
      .load(std::memory_order_acquire);
}

// Element k of a computed run. Every element fits 64 bits (NewIntRange makes sure), so the sum
// taken modulo 2^64 is the element, even where k * step alone would not fit.
Value ComputedElement(const SpanRun& run, uint64_t k) {
  const uint64_t element = static_cast<uint64_t>(run.first) + k * static_cast<uint64_t>(run.step);
  return Value::SmallInt(static_cast<int64_t>(element));
}

// Element k of a range, start + k * step, at any size.
Int RangeElement(const Int& start, int64_t k, const Int& step) {
  if (start.IsSmall() && step.IsSmall()) {
    Int128 v = static_cast<Int128>(start.Small()) + static_cast<Int128>(k) * step.Small();
    if (v >= INT64_MIN && v <= INT64_MAX) return Int(static_cast<int64_t>(v));
  }
  return start + Int(k) * step;
}

// Whether every element of the range fits 64 bits: its first and last do, and so its step.
bool RangeFits64(const Int& start, const Int& step, int64_t length) {
  if (!start.IsSmall() || !step.IsSmall()) return false;
  const Int128 last =
      static_cast<Int128>(start.Small()) + static_cast<Int128>(length - 1) * step.Small();
  return last >= INT64_MIN && last <= INT64_MAX;
}

// Stores the elements of a computed run in its `items`, so that a write lands where every copy of
// the span reads. One thread stores a run at a time; readers on other threads go on computing
// elements until the count is cleared, after the stored elements are complete.
std::string StoreComputed(SpanRun& run) {
  if (ComputedCount(run) == 0) return "";
  static std::mutex storing;
  const std::lock_guard<std::mutex> lock(storing);
  const uint64_t count = ComputedCount(run);  // another thread may have stored it meanwhile
  if (count == 0) return "";
  try {
    run.items.reserve(count);
    for (uint64_t k = 0; k < count; ++k) run.items.push_back(ComputedElement(run, k));
  } catch (const std::bad_alloc&) {
    BigVector<Value>().swap(run.items);  // the run stays computed
    return TooLong(static_cast<int64_t>(count));
  }
  std::atomic_ref<uint64_t>(run.computed).store(0, std::memory_order_release);
  return "";
}

}  // namespace

SpanResult NewSpan(int64_t length, Kind kind, uint64_t max_length) {
  if (!SpanKindSupported(kind)) return {Span{}, msg::kUnsupportedSpanContent};
  if (length <= 0 || kind == Kind::Noth) return {Span{}, ""};
  if (static_cast<uint64_t>(length) > max_length) return {Span{}, TooLong(length)};
  auto run = std::make_shared<SpanRun>();
  const auto count = static_cast<size_t>(length);
  try {
    if (kind == Kind::Byte) {
      run->bytes.assign(count, '\0');
    } else if (kind == Kind::Pair || kind == Kind::Func) {
      // Every element gets a map or record of its own.
      run->items.reserve(count);
      for (size_t i = 0; i < count; ++i) run->items.push_back(ZeroElement(kind));
    } else {
      run->items.assign(count, ZeroElement(kind));
    }
  } catch (const std::bad_alloc&) {
    return {Span{}, TooLong(length)};  // below the limit, but more than the machine will give
  }
  return {Span{kind, std::move(run), 0, static_cast<uint64_t>(length)}, ""};
}

SpanResult NewIntRange(const Int& start, const Int& step, int64_t length, uint64_t max_length) {
  if (length <= 0) return {Span{}, ""};
  if (static_cast<uint64_t>(length) > max_length) return {Span{}, TooLong(length)};
  if (RangeFits64(start, step, length)) {
    auto run = std::make_shared<SpanRun>();
    run->computed = static_cast<uint64_t>(length);
    run->first = start.Small();
    run->step = step.Small();
    return {Span{Kind::Int, std::move(run), 0, static_cast<uint64_t>(length)}, ""};
  }
  SpanResult made = NewSpan(length, Kind::Int, max_length);
  if (!made.error.empty()) return made;
  BigVector<Value>& items = made.span.run->items;
  for (int64_t k = 0; k < length; ++k) items[static_cast<size_t>(k)] = RangeElement(start, k, step);
  return made;
}

std::string SpanSet(const Span& span, int64_t index, const Value& value) {
  if (index < 0) index += static_cast<int64_t>(span.Length);
  if (index < 0 || static_cast<uint64_t>(index) >= span.Length || !span.run) {
    return Format(msg::kImpossibleSpanIndex, static_cast<long long>(index));
  }
  if (!ElementKind(value.kind())) return msg::kUnsupportedSpanType;
  if (value.kind() != span.Dtype) {
    std::string message =
        Format(msg::kSpanKindMismatch, KindName(value.kind()), KindName(span.Dtype));
    if (!value.Is(Kind::Int)) message += "!";
    return message;
  }
  const uint64_t at = span.Start + static_cast<uint64_t>(index);
  if (span.Dtype == Kind::Byte) {
    span.run->bytes[at] = static_cast<char>(value.AsByte());
    return "";
  }
  std::string stored = StoreComputed(*span.run);
  if (!stored.empty()) return stored;
  span.run->items[at] = value;
  return "";
}

Value SpanAt(const Span& span, uint64_t j) {
  const uint64_t at = span.Start + j;
  if (!span.run) return Value(Noth{});
  const SpanRun& run = *span.run;
  if (span.Dtype == Kind::Byte) {
    return at < run.bytes.size() ? Value(static_cast<uint8_t>(run.bytes[at])) : Value(uint8_t{0});
  }
  if (const uint64_t computed = ComputedCount(run)) {
    return at < computed ? ComputedElement(run, at) : Value(Noth{});
  }
  return at < run.items.size() ? run.items[at] : Value(Noth{});
}

uint64_t SpanRunLength(const Span& span) {
  if (!span.run) return 0;
  if (span.Dtype == Kind::Byte) return span.run->bytes.size();
  if (const uint64_t computed = ComputedCount(*span.run)) return computed;
  return span.run->items.size();
}

Span ByteSpan(std::string_view bytes) {
  if (bytes.empty()) return Span{};
  auto run = std::make_shared<SpanRun>();
  run->bytes.assign(bytes);
  return Span{Kind::Byte, std::move(run), 0, bytes.size()};
}

std::string SpanBytes(const Span& span) {
  if (span.Dtype != Kind::Byte || !span.run) return "";
  return span.run->bytes.substr(span.Start, span.Length);
}

}  // namespace vkr
