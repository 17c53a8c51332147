// Spans: allocation of a run of elements, replacement of one element, byte spans.
#include "value/span.h"

#include <new>

#include "base/format.h"
#include "base/messages.h"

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

}  // namespace

SpanResult NewSpan(int64_t length, Kind kind, uint64_t max_length) {
  if (!SpanKindSupported(kind)) return {Span{}, msg::kUnsupportedSpanContent};
  if (length <= 0 || kind == Kind::Noth) return {Span{}, ""};
  auto too_long = [length] { return Format(msg::kSpanTooLong, static_cast<long long>(length)); };
  if (static_cast<uint64_t>(length) > max_length) return {Span{}, too_long()};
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
    return {Span{}, too_long()};  // below the limit, but more than the machine will give
  }
  return {Span{kind, std::move(run), 0, static_cast<uint64_t>(length)}, ""};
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
  } else {
    span.run->items[at] = value;
  }
  return "";
}

Value SpanAt(const Span& span, uint64_t j) {
  const uint64_t at = span.Start + j;
  if (!span.run) return Value(Noth{});
  if (span.Dtype == Kind::Byte) {
    return at < span.run->bytes.size() ? Value(static_cast<uint8_t>(span.run->bytes[at]))
                                       : Value(uint8_t{0});
  }
  return at < span.run->items.size() ? span.run->items[at] : Value(Noth{});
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
