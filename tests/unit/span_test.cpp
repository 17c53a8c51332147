// Span allocation and element replacement, with the texts of their refusals.
#include <gtest/gtest.h>

#include "engine/interpreter.h"
#include "engine/text_form.h"
#include "value/span.h"

namespace vkr {
namespace {

TEST(Span, NewSpanFillsZeroElementsOrRefuses) {
  auto in = Interpreter::NewBare();
  const struct {
    int64_t length;
    Kind kind;
    const char* text;   // the span's text form on success
    const char* error;  // or the refusal
  } kCases[] = {
      {3, Kind::Int, "int.[0, 0, 0]", ""},
      {2, Kind::Float, "float.[0, 0]", ""},
      {2, Kind::Byte, "byte.[b.0, b.0]", ""},
      {1, Kind::Bool, "bool.[false]", ""},
      {2, Kind::List, "list.[[], []]", ""},
      {1, Kind::Pair, "pair.[{}]", ""},
      {2, Kind::Span, "arrm.[Nothing, Nothing]", ""},
      {0, Kind::Int, "noth.[]", ""},
      {-4, Kind::Int, "noth.[]", ""},
      {5, Kind::Noth, "noth.[]", ""},
      {1, Kind::Str, "", "unsupported Span content"},
      {0, Kind::Arr, "", "unsupported Span content"},
      {1, Kind::Id, "", "unsupported Span content"},
      {int64_t{1} << 40, Kind::Int, "", "span too long: 1099511627776 elements"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.length));
    SpanResult r = NewSpan(c.length, c.kind, kMaxSpanLength);
    EXPECT_EQ(r.error, c.error);
    if (r.error.empty()) {
      EXPECT_EQ(StringSpan(*in, r.span), c.text);
    }
  }
  // Pairs are maps of their own, not one shared map.
  SpanResult pairs = NewSpan(2, Kind::Pair, kMaxSpanLength);
  EXPECT_NE(SpanAt(pairs.span, 0).AsPair().map, SpanAt(pairs.span, 1).AsPair().map);
}

TEST(Span, SpanSetChecksIndexThenKind) {
  auto in = Interpreter::NewBare();
  const struct {
    Kind span_kind;
    int64_t index;
    Value value;
    const char* error;
  } kCases[] = {
      {Kind::Int, -1, Value(Int(9)), ""},
      {Kind::Int, 3, Value(Int(9)), "impossible span index: 3"},
      {Kind::Int, -5, Value(Int(9)), "impossible span index: -2"},
      {Kind::Int, 0, Value(Float::FromDouble(1.5)),
       "cannot append item with type code float to span with type code int!"},
      {Kind::Float, 0, Value(Int(1)),
       "cannot append item with type code int to span with type code float"},
      {Kind::Byte, 0, Value(true),
       "cannot append item with type code bool to span with type code byte!"},
      {Kind::Int, 0, Value::FromText("s"), "unsupported type!"},
      {Kind::Int, 0, Value(Noth{}), "unsupported type!"},
      {Kind::Int, 7, Value::FromText("s"), "impossible span index: 7"},
  };
  for (const auto& c : kCases) {
    SpanResult made = NewSpan(3, c.span_kind, kMaxSpanLength);
    EXPECT_EQ(SpanSet(made.span, c.index, c.value), c.error);
  }
}

TEST(Span, CopiesOfASpanShareItsElements) {
  auto in = Interpreter::NewBare();
  Span a = NewSpan(3, Kind::Int, kMaxSpanLength).span;
  Span b = a;
  ASSERT_EQ(SpanSet(b, -1, Value(Int(7))), "");
  EXPECT_EQ(StringSpan(*in, a), "int.[0, 0, 7]");
  Span bytes = ByteSpan("AB");
  Span alias = bytes;
  ASSERT_EQ(SpanSet(alias, 0, Value(uint8_t{255})), "");
  EXPECT_EQ(StringSpan(*in, bytes), "byte.[b.255, b.66]");
  EXPECT_EQ(SpanBytes(bytes),
            "\xff"
            "B");
}

}  // namespace
}  // namespace vkr
