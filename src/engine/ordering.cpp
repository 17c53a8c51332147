// The order of sort: a three-way comparison of members, and a stable merge sort built on it.
#include "engine/ordering.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "value/view_key.h"

namespace vkr {
namespace {

enum class Order : uint8_t { Less, Greater, Same, Error, Nested };

bool IsNumber(Kind k) { return k == Kind::Int || k == Kind::Float || k == Kind::Byte; }

// Ints of at most 53 bits are exactly their doubles, so they compare as floats the way they
// compare as ints.
constexpr int64_t kExactInt = int64_t{1} << 53;
bool IsExactInt(const Value& v) {
  return v.IsSmallInt() && v.SmallIntValue() <= kExactInt && v.SmallIntValue() >= -kExactInt;
}

// The value as a double when that double is exactly its 53-bit float, which makes a plain double
// comparison give the same answer as the float comparison.
bool ExactDouble(const Value& v, double* d) {
  switch (v.kind()) {
    case Kind::Int: {
      if (!IsExactInt(v)) return false;
      *d = static_cast<double>(v.SmallIntValue());
      return true;
    }
    case Kind::Float:
      if (v.AsFloat().Big()) return false;
      *d = v.AsFloat().ToDouble();
      return true;
    default: *d = v.AsByte(); return true;
  }
}

Float ToFloat(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return Float::FromInt(v.AsInt());
    case Kind::Float: return v.AsFloat();
    default: return Float::FromDouble(v.AsByte());
  }
}

// Numbers compare as floats of 53 bits: two ints that differ only beyond them are neither less.
Order CompareNumbers(const Value& x, const Value& y) {
  double dx, dy;
  if (ExactDouble(x, &dx) && ExactDouble(y, &dy)) {
    return dx < dy ? Order::Less : dy < dx ? Order::Greater : Order::Same;
  }
  Float fx = ToFloat(x), fy = ToFloat(y);
  if (Float::Less(fx, fy)) return Order::Less;
  if (Float::Less(fy, fx)) return Order::Greater;
  return Order::Same;
}

// Compares members without recursion: nested lists are walked with an explicit stack, so deep
// nesting can't exhaust the call stack. A list compared against another while that very
// comparison is still open (a list that holds itself) counts as equal there.
class Comparer {
 public:
  explicit Comparer(Interpreter& in) : in_(in) {}

  // Members a and b, at positions a_at and b_at of their lists (which an error names).
  Order Members(const Value& a, size_t a_at, const Value& b, size_t b_at) {
    if (IsExactInt(a) && IsExactInt(b)) {
      const int64_t ia = a.SmallIntValue(), ib = b.SmallIntValue();
      return ia < ib ? Order::Less : ib < ia ? Order::Greater : Order::Same;
    }
    const List* x = nullptr;
    const List* y = nullptr;
    Order r = Flat(a, a_at, b, b_at, &x, &y);
    if (r != Order::Nested) return r;
    stack_.clear();
    open_.clear();
    Push(x, y);
    while (!stack_.empty()) {
      const size_t top = stack_.size() - 1;
      const Frame f = stack_[top];
      if (f.j >= std::min(f.x->size(), f.y->size())) {
        Order by_length = f.x->size() < f.y->size()   ? Order::Less
                          : f.x->size() > f.y->size() ? Order::Greater
                                                      : Order::Same;
        Pop();
        if (by_length != Order::Same) return by_length;
        if (!stack_.empty()) ++stack_.back().j;
        continue;
      }
      r = Flat((*f.x)[f.j], f.j, (*f.y)[f.j], f.j, &x, &y);
      if (r == Order::Nested) {
        if (!Push(x, y)) ++stack_[top].j;  // already open: a cycle, taken as equal
        continue;
      }
      if (r != Order::Same) return r;
      ++stack_[top].j;
    }
    return Order::Same;
  }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    const List* x;
    const List* y;
    size_t j;
    bool tracked;
  };
  // Shallow nesting is the common case and can't loop forever; only frames this deep are
  // remembered, which is enough to catch every cycle once it has gone round a few times.
  static constexpr size_t kTrackFrom = 64;

  static ViewKeyPair KeyOf(const List* x, const List* y) {
    return ViewKeyPair{{x->buf.get(), 0, x->size()}, {y->buf.get(), 0, y->size()}};
  }

  bool Push(const List* x, const List* y) {
    bool tracked = stack_.size() >= kTrackFrom;
    if (tracked && !open_.insert(KeyOf(x, y)).second) return false;
    stack_.push_back(Frame{x, y, 0, tracked});
    return true;
  }

  void Pop() {
    const Frame& f = stack_.back();
    if (f.tracked) open_.erase(KeyOf(f.x, f.y));
    stack_.pop_back();
  }

  // The order of two members that are not both lists; for two lists, Nested with the lists.
  // An error names each member by its position and the Id of the interpreter sorting.
  Order Flat(const Value& a, size_t a_at, const Value& b, size_t b_at, const List** x,
             const List** y) {
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (IsNumber(ka) && IsNumber(kb)) return CompareNumbers(a, b);
    if (ka == Kind::Str && kb == Kind::Str) {
      int c = a.AsStr().compare(b.AsStr());  // byte-wise, as unsigned chars
      return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Same;
    }
    if (ka == Kind::List && kb == Kind::List) {
      *x = &a.AsList();
      *y = &b.AsList();
      return Order::Nested;
    }
    const auto id = static_cast<unsigned long long>(in_.Id());
    error_ = Format(msg::kImpossibleComparison, static_cast<unsigned long long>(a_at), id,
                    KindName(ka), static_cast<unsigned long long>(b_at), id, KindName(kb));
    return Order::Error;
  }

  Interpreter& in_;
  std::vector<Frame> stack_;
  std::unordered_set<ViewKeyPair, ViewKeyPairHash> open_;
  std::string error_;
};

// A stable merge sort that stops at the first comparison that fails. Only "does the later member
// come strictly before the earlier one" is ever asked, as the neighbour swaps ask it, so equal
// members never change places.
class Sorter {
 public:
  // Members are sorted as pointers into the buffer, which stays as it is until the order is
  // known; `first` is member 0, from which an error tells a member's position.
  Sorter(Interpreter& in, const Value* first) : cmp_(in), first_(first) {}

  bool Sort(std::vector<const Value*>& items) {
    const size_t n = items.size();
    scratch_.resize(n);
    for (size_t lo = 0; lo < n; lo += kRun) {
      if (!InsertionSort(items, lo, std::min(n, lo + kRun))) return false;
    }
    for (size_t width = kRun; width < n; width *= 2) {
      for (size_t lo = 0; lo + width < n; lo += 2 * width) {
        if (!Merge(items, lo, lo + width, std::min(n, lo + 2 * width))) return false;
      }
    }
    return true;
  }

  const std::string& error() const { return cmp_.error(); }

 private:
  static constexpr size_t kRun = 16;

  // Sets *before when b comes strictly before a; false on an error.
  bool Before(const Value* b, const Value* a, bool* before) {
    Order r =
        cmp_.Members(*b, static_cast<size_t>(b - first_), *a, static_cast<size_t>(a - first_));
    if (r == Order::Error) return false;
    *before = r == Order::Less;
    return true;
  }

  bool InsertionSort(std::vector<const Value*>& items, size_t lo, size_t hi) {
    for (size_t i = lo + 1; i < hi; ++i) {
      const Value* moving = items[i];
      size_t j = i;
      while (j > lo) {
        bool before = false;
        if (!Before(moving, items[j - 1], &before)) return false;
        if (!before) break;
        items[j] = items[j - 1];
        --j;
      }
      items[j] = moving;
    }
    return true;
  }

  bool Merge(std::vector<const Value*>& items, size_t lo, size_t mid, size_t hi) {
    bool before = false;
    if (!Before(items[mid], items[mid - 1], &before)) return false;
    if (!before) return true;  // the two runs are already in order
    std::copy(items.begin() + lo, items.begin() + hi, scratch_.begin() + lo);
    size_t i = lo, j = mid, out = lo;
    while (i < mid && j < hi) {
      if (!Before(scratch_[j], scratch_[i], &before)) return false;
      items[out++] = before ? scratch_[j++] : scratch_[i++];
    }
    while (i < mid) items[out++] = scratch_[i++];
    while (j < hi) items[out++] = scratch_[j++];
    return true;
  }

  Comparer cmp_;
  const Value* first_;
  std::vector<const Value*> scratch_;
};

// Sorts members that are all ints of at most 53 bits by their values, or gives false, leaving
// them as they were, when one is not. Such ints compare equal only when they are the same int,
// so the order of equal members can't be told apart and an unstable sort serves.
bool SortExactInts(BigVector<Value>& members, size_t n) {
  std::vector<int64_t> values;
  values.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (!IsExactInt(members[i])) return false;
    values.push_back(members[i].SmallIntValue());
  }
  std::sort(values.begin(), values.end());
  for (size_t i = 0; i < n; ++i) members[i] = Value::SmallInt(values[i]);
  return true;
}

}  // namespace

OrderResult CompareLess(Interpreter& in, const Value& a, size_t a_at, const Value& b, size_t b_at) {
  Comparer cmp(in);
  Order r = cmp.Members(a, a_at, b, b_at);
  if (r == Order::Error) return {false, cmp.error()};
  return {r == Order::Less, ""};
}

std::string SortList(Interpreter& in, List& list) {
  const size_t n = list.size();
  if (n < 2) return "";
  BigVector<Value>& members = list.buf->members();
  if (SortExactInts(members, n)) return "";
  std::vector<const Value*> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = &members[i];
  Sorter sorter(in, members.data());
  if (!sorter.Sort(order)) return sorter.error();
  // Each member is moved out once, to its place in the sorted order, then back.
  std::vector<Value> sorted;
  sorted.reserve(n);
  for (const Value* member : order) sorted.push_back(std::move(*const_cast<Value*>(member)));
  std::move(sorted.begin(), sorted.end(), members.begin());
  return "";
}

}  // namespace vkr
