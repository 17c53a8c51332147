// Value: the dynamically typed value of Velkaro, and the records it holds (lists, pairs, spans,
// ...).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "value/big_vector.h"
#include "value/number.h"

namespace vkr {

// Value kinds; the numbers are the kind codes scripts see in messages and pair keys.
enum class Kind : uint8_t {
  Noth = 0,
  Int = 1,
  Float = 2,
  Str = 3,
  Arr = 4,
  List = 5,
  Pair = 6,
  Bool = 7,
  Byte = 8,
  Func = 9,
  Id = 10,
  Span = 11,
};
constexpr int kKindCount = 12;

// "noth", "int", ..., "id", "span".
const char* KindName(Kind kind);

// A reference to a slot: slot number and the Id of the interpreter that owns the store.
// Id 0 is the null reference (interpreter Ids are never 0).
struct VkrPtr {
  uint64_t Addr = 0;
  uint64_t Id = 0;
  bool IsNull() const { return Id == 0; }
  std::string String() const;  // "%x@%x"
  friend bool operator==(const VkrPtr&, const VkrPtr&) = default;
};

// A function value; an empty Node marks a built-in.
struct Action;

struct Function {
  std::string Name;
  std::string Target;
  std::vector<std::string> Vars;
  std::string Node;
  int builtin = -1;  // index of the built-in handler chosen by Name, -1 for none
  // Resolved when the function is defined: the parameter names as symbols, and the body node
  // while its code is loaded (a body whose code was unloaded is looked up by name, and missed).
  std::vector<uint32_t> params;
  std::weak_ptr<const std::vector<Action>> body;
  bool IsBuiltin() const { return Node.empty(); }
};
using FuncPtr = std::shared_ptr<Function>;

// An immutable text shared between the variables that hold it.
class Str {
 public:
  Str();
  explicit Str(std::string text);
  const std::string& get() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT: reads like a string

 private:
  std::shared_ptr<const std::string> text_;
};

struct Value;

// The shared buffer behind list views: the members themselves, held by value. `items().size()` is
// how far any view has written; `capacity()` is how far views may grow before an append moves to
// a new buffer. A buffer remembers whether a member ever was a list, pair, span or id: only such
// buffers hold anything the collector must visit, and only one that held a list or span can
// hold itself.
class ListBuffer {
 public:
  explicit ListBuffer(size_t capacity);
  ~ListBuffer();
  ListBuffer(const ListBuffer&) = delete;
  ListBuffer& operator=(const ListBuffer&) = delete;
  const BigVector<Value>& items() const { return items_; }
  size_t capacity() const { return capacity_; }
  // Members rewritten in place by the collector and by sort, which keep every member's kind.
  BigVector<Value>& members() { return items_; }
  void Put(size_t i, Value value);
  // Adds a member at the end; the caller keeps to the capacity.
  void Add(Value value);
  bool HoldsReferences() const { return holds_references_; }
  bool HoldsContainers() const { return holds_containers_; }
  // Called by the collector once it finds no member that refers to anything.
  void ClearReferences() { holds_references_ = holds_containers_ = false; }
  // Whether the buffer is on its family's list of buffers that might hold themselves.
  bool watched = false;

 private:
  void Note(const Value& value);
  BigVector<Value> items_;
  size_t capacity_ = 0;
  bool holds_references_ = false;
  bool holds_containers_ = false;
};

// A list: a view of the first `len` members of a shared buffer. Copies of the record share the
// buffer, so replacing a member is seen by every view covering it, while an append lengthens only
// the appender's view.
struct List {
  std::shared_ptr<ListBuffer> buf;
  size_t len = 0;

  size_t size() const { return len; }
  inline const Value& operator[](size_t i) const;
  void Set(size_t i, Value value);
  // Adds a member after the view: into the shared buffer while it has room, else a new buffer.
  void Append(Value value);
};

// A pair key as a lookup sees it: the kind of the keying value and its payload, a number (an int
// that fits 64 bits, a bool as 0 or 1, a byte) or a text (a str's own text; the printed form of
// a float, a bigger int, a list, a pair or a function; empty for the kinds that print nothing).
// Two keys are the same exactly when their values' key texts "kind:text" are equal: a kind keys
// either always by number or always by text, except ints, which key by text only when they do not
// fit 64 bits. The text is borrowed and must outlive the view.
struct PairKeyView {
  Kind kind = Kind::Noth;
  bool numeric = false;
  int64_t number = 0;
  std::string_view text;
  uint64_t hash = 0;

  static PairKeyView Number(Kind kind, int64_t number);
  static PairKeyView Text(Kind kind, std::string_view text);
  // The key text after its kind: "5", "b.7", "true", "[1, 2]", "" for a span.
  std::string Spelled() const;
  friend bool operator==(const PairKeyView& x, const PairKeyView& y) {
    return x.hash == y.hash && x.kind == y.kind && x.numeric == y.numeric &&
           (x.numeric ? x.number == y.number : x.text == y.text);
  }
};

// A pair key as an entry holds it: a view's payload with the text owned (shared with the str value
// that keyed the entry, when it was one).
struct PairKey {
  Kind kind = Kind::Noth;
  bool numeric = false;
  int64_t number = 0;
  Str text;
  uint64_t hash = 0;

  PairKey() = default;
  explicit PairKey(const PairKeyView& view);
  // `same_text` holds the view's text already: the key shares it instead of copying it.
  PairKey(const PairKeyView& view, Str same_text);
  PairKeyView View() const { return {kind, numeric, number, text.get(), hash}; }
  std::string Spelled() const { return View().Spelled(); }
};

// The shared map behind pair values: key to member reference. Entries keep the order in which
// their keys were first added, so pairs print in a stable order. Walkers read `entries` and may
// move the references in it; keys are added only through Add and Set, which keep the index.
class PairMap {
 public:
  std::vector<std::pair<PairKey, VkrPtr>> entries;

  const VkrPtr* Find(const PairKeyView& key) const;
  VkrPtr* Find(const PairKeyView& key);
  // Adds an entry after the others, for a key the map does not hold.
  void Add(PairKey key, VkrPtr ref);
  // Points the key's entry at the reference, adding the entry when the key is new.
  void Set(PairKey key, VkrPtr ref);
  size_t size() const { return entries.size(); }
  // A name was made another name of a member's cell: from then on a member is replaced by a new
  // cell, never rewritten in its own, so the name keeps the value it aliased.
  void MarkAliased() { aliased_ = true; }
  bool Aliased() const { return aliased_; }

 private:
  // Up to this many entries a lookup compares the entries' hashes in turn; past it, an index is
  // kept.
  static constexpr size_t kScanLimit = 8;
  // A bucket of the open-addressed index: the entry's position plus one (0 marks an empty
  // bucket), and the high half of its key's hash, so most mismatches never touch the entry.
  struct Bucket {
    uint32_t entry = 0;
    uint32_t tag = 0;
  };
  void Reindex(size_t buckets);
  void IndexEntry(size_t position);

  std::vector<Bucket> index_;  // empty while the entries are few; a power of two long otherwise
  bool aliased_ = false;
};

struct Pair {
  std::shared_ptr<PairMap> map;
  static Pair New();
};

// The elements of a span: a fixed run of elements of one kind, shared by copies of the span.
// A run of ints made by `range` stores none at first: while `computed` is above 0, the run holds
// that many elements, element k being first + k * step, and `items` is empty. The first write into
// the run stores them all and sets `computed` to 0 (value/span.h); `computed` is read and set only
// through std::atomic_ref, so that a copy of the span on another thread reads either form whole.
struct SpanRun {
  BigVector<Value> items;  // for every kind but byte, once stored
  std::string bytes;       // for byte spans: one char per element
  uint64_t computed = 0;   // the count of elements computed from `first` and `step`, or 0
  int64_t first = 0;
  int64_t step = 0;
};

struct Span {
  Kind Dtype = Kind::Noth;
  std::shared_ptr<SpanRun> run;  // null for the empty span
  uint64_t Start = 0;
  uint64_t Length = 0;
};

// A typed array held by value; no built-in makes one, but the store and the text forms know it.
struct Array {
  Kind Dtype = Kind::Noth;
  std::shared_ptr<const std::vector<Value>> items;
};

// The nothing marker.
struct Noth {
  friend bool operator==(Noth, Noth) { return true; }
};

// The variant's alternatives follow the kind codes, so index() is the kind.
using ValueVariant =
    std::variant<Noth, Int, Float, Str, Array, List, Pair, bool, uint8_t, FuncPtr, VkrPtr, Span>;

struct Value {
  ValueVariant v;

  Value() = default;
  Value(Noth n) : v(n) {}                // NOLINT
  Value(Int i) : v(std::move(i)) {}      // NOLINT
  Value(Float f) : v(std::move(f)) {}    // NOLINT
  Value(Str s) : v(std::move(s)) {}      // NOLINT
  Value(Array a) : v(std::move(a)) {}    // NOLINT
  Value(List l) : v(std::move(l)) {}     // NOLINT
  Value(Pair p) : v(std::move(p)) {}     // NOLINT
  Value(bool b) : v(b) {}                // NOLINT
  Value(uint8_t b) : v(b) {}             // NOLINT
  Value(FuncPtr f) : v(std::move(f)) {}  // NOLINT
  Value(VkrPtr r) : v(r) {}              // NOLINT
  Value(Span s) : v(std::move(s)) {}     // NOLINT
  static Value FromText(std::string text) { return Value(Str(std::move(text))); }

  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool Is(Kind k) const { return kind() == k; }

  const Int& AsInt() const { return std::get<Int>(v); }
  const Float& AsFloat() const { return std::get<Float>(v); }
  const std::string& AsStr() const { return std::get<Str>(v).get(); }
  const Array& AsArr() const { return std::get<Array>(v); }
  const List& AsList() const { return std::get<List>(v); }
  List& AsList() { return std::get<List>(v); }
  const Pair& AsPair() const { return std::get<Pair>(v); }
  bool AsBool() const { return std::get<bool>(v); }
  uint8_t AsByte() const { return std::get<uint8_t>(v); }
  const FuncPtr& AsFunc() const { return std::get<FuncPtr>(v); }
  const VkrPtr& AsId() const { return std::get<VkrPtr>(v); }
  const Span& AsSpan() const { return std::get<Span>(v); }
};

const Value& List::operator[](size_t i) const { return buf->items()[i]; }

}  // namespace vkr
