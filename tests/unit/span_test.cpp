// Span allocation and element replacement, with the texts of their refusals; ranges whose
// elements are computed until a write stores them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/equality.h"
#include "engine/interpreter.h"
#include "engine/text_form.h"
#include "value/span.h"

namespace vkr {
namespace {

// Each row gives a length and element kind, and either the span's text form or the refusal text it
// must produce. A length of zero or less, or the Noth kind, gives an empty noth span rather than a
// refusal. Str, Arr and Id are refused even at length zero. A length of 2^40 is refused, and its
// refusal names the length.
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
    // kMaxSpanLength is 2^27 here; the range test below expects 134217729 to be one past it.
    SpanResult r = NewSpan(c.length, c.kind, kMaxSpanLength);
    EXPECT_EQ(r.error, c.error);
    if (r.error.empty()) {
      // The text form is checked only on success, since a refused span has none.
      EXPECT_EQ(StringSpan(*in, r.span), c.text);
    }
  }
  // Pairs are maps of their own, not one shared map.
  SpanResult pairs = NewSpan(2, Kind::Pair, kMaxSpanLength);
  // Each Pair element must own a separate map, so a write through one element cannot show up in
  // another.
  EXPECT_NE(SpanAt(pairs.span, 0).AsPair().map, SpanAt(pairs.span, 1).AsPair().map);
}

// Every case uses a fresh int, float or byte span of length 3, so a negative index counts back
// from the end: -1 is index 2, and -5 is reported as -2 (that is, -5 + 3). The last row pairs a
// bad index with a bad value and expects the index refusal, which shows the index is checked
// first. Refusal texts are compared exactly, including any trailing "!".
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
  // Index -1 on a length-3 span is element 2; the write through b must appear in a.
  ASSERT_EQ(SpanSet(b, -1, Value(Int(7))), "");
  EXPECT_EQ(StringSpan(*in, a), "int.[0, 0, 7]");
  Span bytes = ByteSpan("AB");
  Span alias = bytes;
  // Byte 255 replaces 'A' (65) while 'B' stays 66, both in the text form and in the raw bytes.
  ASSERT_EQ(SpanSet(alias, 0, Value(uint8_t{255})), "");
  EXPECT_EQ(StringSpan(*in, bytes), "byte.[b.255, b.66]");
  EXPECT_EQ(SpanBytes(bytes),
            "\xff"
            "B");
}

// The third row has k * step = 2 * (2^62 + 1), which overflows int64, yet -2^63 + 2^63 + 2 = 2
// fits, so the run stays computed. The fourth row's second element is 2^63, past int64, so the run
// must store it. The maximum length is accepted and stays computed; its text is not built.
TEST(Span, RangesComputeTheirElementsUntilAWrite) {
  auto in = Interpreter::NewBare();
  const int64_t top = INT64_MAX;
  const struct {
    Int start;
    Int step;
    int64_t length;
    bool computed;      // whether the run stores nothing
    const char* text;   // the span's text form on success
    const char* error;  // or the refusal
  } kCases[] = {
      {Int(2), Int(3), 4, true, "int.[2, 5, 8, 11]", ""},
      {Int(10), Int(-4), 3, true, "int.[10, 6, 2]", ""},
      // k * step passes 64 bits while every element fits
      {Int(-top - 1), Int(top / 2 + 2), 3, true,
       "int.[-9223372036854775808, -4611686018427387903, 2]", ""},
      // elements past 64 bits are stored, as large as they are
      {Int(top), Int(1), 2, false, "int.[9223372036854775807, 9223372036854775808]", ""},
      {Int(0), Int(1), 0, false, "noth.[]", ""},
      {Int(0), Int(1), -3, false, "noth.[]", ""},
      {Int(0), Int(1), static_cast<int64_t>(kMaxSpanLength), true, "", ""},
      {Int(0), Int(1), static_cast<int64_t>(kMaxSpanLength) + 1, false, "",
       "span too long: 134217729 elements"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start.ToString() + " " + c.step.ToString() + " " + std::to_string(c.length));
    SpanResult r = NewIntRange(c.start, c.step, c.length, kMaxSpanLength);
    EXPECT_EQ(r.error, c.error);
    if (*c.text) {
      EXPECT_EQ(StringSpan(*in, r.span), c.text);
    }
    // Refused or empty results are skipped, because the run checks below need a span of positive
    // length.
    if (!r.error.empty() || c.length <= 0) continue;
    // An empty items vector means the run computes its elements rather than storing them.
    EXPECT_EQ(r.span.run->items.empty(), c.computed);
    EXPECT_EQ(r.span.Length, static_cast<uint64_t>(c.length));
    EXPECT_EQ(SpanRunLength(r.span), static_cast<uint64_t>(c.length));
  }
  SpanResult max =
      NewIntRange(Int(7), Int(-1), static_cast<int64_t>(kMaxSpanLength), kMaxSpanLength);
  // The last element is 7 + (2^27 - 1) * -1, which is 7 - 2^27 + 1.
  EXPECT_EQ(SpanAt(max.span, kMaxSpanLength - 1).AsInt(), Int(7 - int64_t{1 << 27} + 1));
}

// The range holds 0, -2, -4, -6. It must compare equal to a span that stores the same values.
TEST(Span, AWriteIntoARangeStoresItOnceForEveryCopy) {
  auto in = Interpreter::NewBare();
  Span range = NewIntRange(Int(0), Int(-2), 4, kMaxSpanLength).span;
  Span copy = range;
  Span stored = NewSpan(4, Kind::Int, kMaxSpanLength).span;
  for (int64_t k = 0; k < 4; ++k) ASSERT_EQ(SpanSet(stored, k, Value(Int(-2 * k))), "");
  EXPECT_TRUE(ValuesEqual(*in, Value(range), Value(stored)));
  // Refused writes store nothing.
  EXPECT_EQ(SpanSet(copy, 4, Value(Int(1))), "impossible span index: 4");
  EXPECT_EQ(SpanSet(copy, 0, Value(true)),
            "cannot append item with type code bool to span with type code int!");
  // After two refused writes through the copy, the range still stores nothing.
  EXPECT_TRUE(range.run->items.empty());
  ASSERT_EQ(SpanSet(copy, 1, Value(Int(9))), "");
  // A single accepted write through the copy stores all 4 elements, and the range sees them
  // because both share one run.
  EXPECT_EQ(range.run->items.size(), 4u);
  EXPECT_EQ(StringSpan(*in, range), "int.[0, 9, -4, -6]");
  ASSERT_EQ(SpanSet(range, -1, Value(Int(5))), "");
  EXPECT_EQ(StringSpan(*in, copy), "int.[0, 9, -4, 5]");
  EXPECT_EQ(SpanRunLength(copy), 4u);
  EXPECT_FALSE(ValuesEqual(*in, Value(range), Value(stored)));
}

// Copies of a range on other threads read it while one thread writes into it: they see every
// element it did not write, whether computed or stored, and the sanitizers see no race.
TEST(Span, ReadersOnOtherThreadsSeeARangeWhileItIsStored) {
  // Every reader checks indices 1 and up, skipping element 0, which is the one the main thread
  // overwrites while they read.
  constexpr int64_t kLength = 100000;
  Span range = NewIntRange(Int(3), Int(2), kLength, kMaxSpanLength).span;
  std::vector<std::thread> readers;
  std::vector<int64_t> wrong(2, 0);
  for (size_t t = 0; t < wrong.size(); ++t) {
    readers.emplace_back([copy = range, &miss = wrong[t]] {
      for (uint64_t j = 1; j < kLength; ++j) {
        if (SpanAt(copy, j).AsInt() != Int(3 + 2 * static_cast<int64_t>(j))) ++miss;
      }
    });
  }
  // This write stores the run while the readers are still reading it.
  EXPECT_EQ(SpanSet(range, 0, Value(Int(-1))), "");
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int64_t>(2, 0));
  EXPECT_EQ(SpanAt(range, 0).AsInt(), Int(-1));
  // The write stored every element, not only index 0.
  EXPECT_EQ(range.run->items.size(), static_cast<size_t>(kLength));
}

}  // namespace
}  // namespace vkr
