// Values: numbers of every representation round-trip through a value, and copies share heap
// objects with exact counts, moves leave Nothing behind and list views stay apart.
#include "value/value.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace vkr {
namespace {

// Checks that a Value holding an Int or a Float gives back the same number for small, big and
// special values. It then checks that copying, moving and assigning Values keeps a shared
// ListBuffer's holder count exact, that two List views over one buffer keep separate lengths, and
// that copies made concurrently on two threads leave the count as it was. BigInt dereferences the
// parse result, so it is only given valid decimal text.
Int BigInt(std::string_view text) { return *Int::Parse(text); }

TEST(Value, IntsAndFloatsOfEveryRepresentationRoundTrip) {
  // The last two entries lie outside the int64 range, so they exercise the non-small form.
  const Int ints[] = {Int(0),
                      Int(-1),
                      Int(std::numeric_limits<int64_t>::min()),
                      Int(std::numeric_limits<int64_t>::max()),
                      BigInt("18446744073709551616"),
                      BigInt("-1267650600228229401496703205376")};
  for (const Int& i : ints) {
    const Value v(i);
    ASSERT_TRUE(v.Is(Kind::Int));
    EXPECT_EQ(v.AsInt().ToString(), i.ToString());
    EXPECT_EQ(v.IsSmallInt(), i.IsSmall());
    if (i.IsSmall()) {
      EXPECT_EQ(v.SmallIntValue(), i.Small());
    }
  }
  // 1e400 lies beyond the range of a double, and the assert requires it to be held in the Big
  // form.
  const std::optional<Float> wide = Float::ParseNumber("1e400");
  ASSERT_TRUE(wide && wide->Big());
  const Float floats[] = {Float::FromDouble(0.0),
                          Float::FromDouble(-0.0),
                          Float::FromDouble(1.5),
                          Float::FromDouble(std::numeric_limits<double>::infinity()),
                          Float::FromDouble(std::numeric_limits<double>::denorm_min()),
                          *wide};
  for (const Float& f : floats) {
    const Value v(f);
    ASSERT_TRUE(v.Is(Kind::Float));
    EXPECT_EQ(v.AsFloat().ToString(), f.ToString());
    EXPECT_EQ(v.AsFloat().IsNegative(), f.IsNegative());
    EXPECT_EQ(v.AsFloat().Big() != nullptr, f.Big() != nullptr);
  }
  EXPECT_TRUE(Value(Float::FromDouble(std::nan(""))).AsFloat().IsNaN());
}

TEST(Value, CopiesShareTheObjectAndCountIt) {
  List list(MakeRef<ListBuffer>(4), 0);
  const ListBuffer* buffer = list.buf.get();
  EXPECT_EQ(buffer->Holders(), 1u);
  {
    Value v(list);
    Value w = v;
    // list, v and w each hold the buffer, which makes three.
    EXPECT_EQ(buffer->Holders(), 3u);
    Value moved = std::move(w);
    EXPECT_TRUE(w.Is(Kind::Noth));  // NOLINT: a moved-from value is Nothing
    // The move hands w's share to moved, so the count does not change.
    EXPECT_EQ(buffer->Holders(), 3u);
    moved = v;  // both already hold the buffer
    EXPECT_EQ(buffer->Holders(), 3u);
    moved = moved;  // NOLINT: assignment to itself keeps the count
    EXPECT_EQ(buffer->Holders(), 3u);
    moved = Value(Int(7));
    // Replacing moved's list with an Int releases one share, leaving list and v.
    EXPECT_EQ(buffer->Holders(), 2u);
  }
  // Leaving the scope destroys v, moved and w, so only list still holds the buffer.
  EXPECT_EQ(buffer->Holders(), 1u);
}

TEST(Value, AnAppendLengthensOnlyTheAppendersView) {
  Value first(List(MakeRef<ListBuffer>(4), 0));
  first.AsList().Append(Value(Int(1)));
  Value second = first;
  second.AsList().Append(Value::FromText("two"));
  first.AsList().Append(Value(true));  // overwrites the member only the second view reached
  EXPECT_EQ(first.AsList().size(), 2u);
  EXPECT_EQ(second.AsList().size(), 2u);
  // Index 1 now holds the Bool written through first, so both views write into one buffer.
  EXPECT_TRUE(second.AsList()[1].Is(Kind::Bool));
  EXPECT_EQ(first.AsList().buf.get(), second.AsList().buf.get());
}

TEST(Value, CountsStayExactWhenCopiesComeAndGoOnTwoThreads) {
  const Value text = Value::FromText("shared between tasks");
  List list(MakeRef<ListBuffer>(1), 0);
  list.Append(text);
  const Value held(list);
  auto churn = [&] {
    for (int i = 0; i < 100000; ++i) {
      Value copy = held;
      // Copying the member churns the text's count too; 20 is the byte length of the text.
      Value member = copy.AsList()[0];
      ASSERT_EQ(member.AsStr().size(), 20u);
    }
  };
  std::thread other(churn);
  churn();
  other.join();
  // Each copy is released within its own iteration, so any lost update in the count would show
  // here.
  EXPECT_EQ(held.AsList().buf->Holders(), 2u);  // `list` and `held`
}

}  // namespace
}  // namespace vkr
