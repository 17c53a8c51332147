// The order between list members and the stable sort, checked against repeated neighbour swaps.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/interpreter.h"
#include "engine/ordering.h"
#include "engine/text_form.h"
#include "stack_thread.h"

namespace vkr {
namespace {

// The reference procedure: while some neighbours are out of order, swap the first such pair.
// It stops at the first comparison that fails, as sorting must report one.
std::string NeighbourSwapSort(Interpreter& in, std::vector<Value>& items) {
  for (;;) {
    bool swapped = false;
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      OrderResult r = CompareLess(in, items[i + 1], i + 1, items[i], i);
      if (!r.error.empty()) return r.error;
      if (r.less) {
        std::swap(items[i], items[i + 1]);
        swapped = true;
        break;
      }
    }
    if (!swapped) return "";
  }
}

std::vector<Value> Members(const List& list) {
  std::vector<Value> members;
  for (size_t i = 0; i < list.size(); ++i) members.push_back(list[i]);
  return members;
}

// Each member's kind and text: members that compare equal but differ here (2, 2.0, b.2) show
// whether a sort kept their order, and members alike here can't be told apart by anything.
std::vector<std::string> Shown(const Interpreter& in, const std::vector<Value>& members) {
  std::vector<std::string> shown;
  for (const Value& v : members) {
    std::string text = KindName(v.kind());
    text.append(1, ' ').append(Stringify(in, v));
    shown.push_back(std::move(text));
  }
  return shown;
}

class Generator {
 public:
  Generator(Interpreter& in, unsigned seed) : in_(in), rng_(seed) {}

  // Numbers of all three kinds with many ties (2, 2.0 and b.2 are equal).
  Value Number() {
    switch (Pick(3)) {
      case 0: return Value(Int(static_cast<int64_t>(Pick(5))));
      case 1: return Value(Float::FromDouble(static_cast<double>(Pick(10)) / 2));
      default: return Value(static_cast<uint8_t>(Pick(5)));
    }
  }
  Value Text() {
    static const char* const kTexts[] = {"", "a", "ab", "b", "B", "\xc3\xa9", "a\xc3\xa9"};
    return Value::FromText(kTexts[Pick(7)]);
  }
  // Lists of numbers, nested once in a while, of lengths 0 to 3.
  Value NumberList(int depth = 0) {
    List list;
    const size_t n = Pick(4);
    for (size_t i = 0; i < n; ++i) {
      ListAppend(list, in_, depth < 2 && Pick(4) == 0 ? NumberList(depth + 1) : Number());
    }
    return Value(std::move(list));
  }
  Value Mixed() {
    switch (Pick(5)) {
      case 0: return Text();
      case 1: return NumberList();
      case 2: return Value(true);
      default: return Number();
    }
  }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  Interpreter& in_;
  std::mt19937 rng_;
};

TEST(Ordering, SortGivesTheNeighbourSwapOrderOnRandomLists) {
  auto in = Interpreter::NewBare();
  Generator gen(*in, 12345);
  const std::pair<const char*, std::function<Value()>> kFamilies[] = {
      {"numbers", [&] { return gen.Number(); }},
      {"texts", [&] { return gen.Text(); }},
      {"lists", [&] { return gen.NumberList(); }},
      {"mixed", [&] { return gen.Mixed(); }},
  };
  int errors = 0;
  for (const auto& [family, make] : kFamilies) {
    for (int trial = 0; trial < 400; ++trial) {
      List list;
      const size_t n = gen.Pick(12);
      for (size_t i = 0; i < n; ++i) ListAppend(list, *in, make());
      const std::vector<Value> before = Members(list);
      std::vector<Value> expected = before;
      const std::string expected_error = NeighbourSwapSort(*in, expected);
      const std::string error = SortList(*in, list);
      SCOPED_TRACE(std::string(family) + " " + ListString(list, *in));
      ASSERT_EQ(error.empty(), expected_error.empty()) << error << " / " << expected_error;
      if (error.empty()) {
        EXPECT_EQ(Shown(*in, Members(list)), Shown(*in, expected));  // the same order: stable
      } else {
        ++errors;
        EXPECT_EQ(Shown(*in, Members(list)), Shown(*in, before));  // a failed sort changes nothing
      }
    }
  }
  EXPECT_GT(errors, 0);  // the mixed lists did exercise the failing comparisons
}

// A number's value as the test made it, read without the interpreter's comparison.
double NumberKey(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return static_cast<double>(v.AsInt().Small());
    case Kind::Float: return v.AsFloat().ToDouble();
    default: return v.AsByte();
  }
}

// Lists longer than the sort's insertion-sorted runs of 16 members go through its merges. The
// expected order comes from std::stable_sort over each member's number: ties between the three
// number kinds (2, 2.0, b.2) keep the order the members had. Random lists, and lists in falling
// order, whose runs all need merging.
TEST(Ordering, SortIsStableOnListsLongerThanTheMergeRuns) {
  auto in = Interpreter::NewBare();
  Generator gen(*in, 2024);
  for (bool falling : {false, true}) {
    for (size_t n : {17, 31, 33, 64, 100, 257, 1000}) {
      std::vector<Value> values;
      for (size_t i = 0; i < n; ++i) values.push_back(gen.Number());
      if (falling) {
        std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) {
          return NumberKey(a) > NumberKey(b);
        });
      }
      List list;
      for (const Value& v : values) ListAppend(list, *in, v);
      std::vector<std::pair<double, std::string>> expected;
      for (size_t i = 0; i < n; ++i) {
        expected.emplace_back(NumberKey(values[i]), Shown(*in, {values[i]})[0]);
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      ASSERT_EQ(SortList(*in, list), "");
      SCOPED_TRACE((falling ? "falling, " : "random, ") + std::to_string(n) + " members");
      ASSERT_EQ(list.size(), n);
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(Shown(*in, {list[i]})[0], expected[i].second) << "member " << i;  // stable
      }
    }
  }
}

TEST(Ordering, CompareLessTable) {
  auto in = Interpreter::NewBare();
  const Int big = Int::Pow(Int(2), Int(53));
  List nested_a = MakeList(*in, {Value(Int(1)), Value(Int(2))});
  List nested_b = MakeList(*in, {Value(Int(1))});
  struct Case {
    Value a, b;
    bool less;
  };
  const Case kCases[] = {
      {Value(Int(1)), Value(Float::FromDouble(1.5)), true},
      {Value(Float::FromDouble(1.5)), Value(uint8_t{2}), true},
      {Value(uint8_t{2}), Value(Int(2)), false},
      {Value(big + Int(1)), Value(big), false},  // equal once rounded to 53 bits
      {Value(big), Value(big + Int(2)), true},
      {Value(Int::Pow(Int(10), Int(30))), Value(Float::FromDouble(1e31)), true},
      {Value::FromText("B"), Value::FromText("a"), true},
      {Value::FromText("z"), Value::FromText("\xc3\xa9"), true},  // bytes, not letters
      {Value::FromText("a"), Value::FromText("ab"), true},
      {Value(nested_b), Value(nested_a), true},  // a proper prefix comes first
      {Value(nested_a), Value(MakeList(*in, {Value(Int(0)), Value(Int(9))})), false},
  };
  for (const Case& c : kCases) {
    OrderResult r = CompareLess(*in, c.a, 0, c.b, 1);
    SCOPED_TRACE(Stringify(*in, c.a) + " < " + Stringify(*in, c.b));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.less, c.less);
  }
}

TEST(Ordering, IncomparableKindsNameBothMembers) {
  auto in = Interpreter::NewBare();
  const std::pair<Value, Value> kPairs[] = {
      {Value::FromText("a"), Value(Int(1))},
      {Value(true), Value(false)},
      {Value(Pair::New()), Value(Pair::New())},
      {Value(VkrPtr{}), Value(Span{})},  // the kinds members hold, though reading gives Nothing
      {Value(MakeList(*in, {Value(Int(1)), Value::FromText("x")})),
       Value(MakeList(*in, {Value(Int(1)), Value(Int(2))}))},
  };
  for (const auto& [x, y] : kPairs) {
    OrderResult r = CompareLess(*in, x, 3, y, 7);
    const std::string id = std::to_string(in->Id());
    if (!x.Is(Kind::List)) {
      EXPECT_EQ(r.error, "impossible comparison in sort function: #&{3 " + id + "} (" +
                             KindName(x.kind()) + ") against #&{7 " + id + "} (" +
                             KindName(y.kind()) + ")");
    } else {  // the members that differ, at their own position in the nested lists
      EXPECT_EQ(r.error, "impossible comparison in sort function: #&{1 " + id +
                             "} (str) against #&{1 " + id + "} (int)");
    }
  }
}

// Sorting a list names the members at their positions in the list before the sort: 1 moved
// before 3 first, so "a" (at 2) meets 3 (at 0).
TEST(Ordering, ASortErrorNamesPositionsInTheList) {
  auto in = Interpreter::NewBare();
  List list = MakeList(*in, {Value(Int(3)), Value(Int(1)), Value::FromText("a")});
  const std::string id = std::to_string(in->Id());
  EXPECT_EQ(SortList(*in, list), "impossible comparison in sort function: #&{2 " + id +
                                     "} (str) against #&{0 " + id + "} (int)");
  EXPECT_EQ(ListString(list, *in), "[3, 1, \"a\"]");
}

TEST(Ordering, ListsThatHoldThemselvesAndDeepNestingDoNotHang) {
  auto in = Interpreter::NewBare();
  // a = [a, 1] and b = [b, 0]: the cycle counts as equal, then 0 < 1 decides.
  List a = MakeList(*in, {Value(Noth{}), Value(Int(1))});
  List b = MakeList(*in, {Value(Noth{}), Value(Int(0))});
  a.Set(0, Value(a));
  b.Set(0, Value(b));
  OrderResult r = CompareLess(*in, Value(b), 0, Value(a), 1);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.less);

  // Two lists nested twenty thousand levels deep, differing only at the bottom, sorted on a
  // thread whose stack could not hold one native frame per level.
  List deep_x = MakeList(*in, {Value(Int(1))});
  List deep_y = MakeList(*in, {Value(Int(2))});
  for (int i = 0; i < 20000; ++i) {
    deep_x = MakeList(*in, {Value(deep_x)});
    deep_y = MakeList(*in, {Value(deep_y)});
  }
  List both = MakeList(*in, {Value(deep_y), Value(deep_x)});
  std::string error = "not run";
  testing::RunOnStack(128 * 1024, [&] { error = SortList(*in, both); });
  EXPECT_EQ(error, "");
  EXPECT_EQ(both[0].AsList().buf, deep_x.buf);
  a.Set(0, Value(Noth{}));  // the cycles are broken by hand: no family watches these buffers
  b.Set(0, Value(Noth{}));
}

}  // namespace
}  // namespace vkr
