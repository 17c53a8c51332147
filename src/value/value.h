// Value: the dynamically typed value of Velkaro, and the records it holds (lists, pairs, spans,
// ...).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/big_vector.h"
#include "value/counted.h"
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

// The first word of every value and of the records held in one (lists, pairs, texts, ids): the
// kind in the low byte, a flag saying whether the second word points at a counted heap object,
// and above them 48 bits a record may use (a list's length, an id's slot number).
namespace head {
constexpr uint64_t kKindMask = 0xff;
constexpr uint64_t kHeld = 0x100;
constexpr int kExtraShift = 16;
constexpr uint64_t Of(Kind kind, bool held = false, uint64_t extra = 0) {
  return static_cast<uint64_t>(kind) | (held ? kHeld : 0) | (extra << kExtraShift);
}
}  // namespace head

// A reference to a slot: slot number and the Id of the interpreter that owns the store.
// Id 0 is the null reference (interpreter Ids are never 0). Slot numbers stay below 2^48, far
// beyond any store's size.
struct VkrPtr {
  VkrPtr() = default;
  VkrPtr(uint64_t addr, uint64_t id) : head_(head::Of(Kind::Id, false, addr)), Id(id) {}

 private:
  uint64_t head_ = head::Of(Kind::Id);

 public:
  uint64_t Id = 0;

  uint64_t Addr() const { return head_ >> head::kExtraShift; }
  void SetAddr(uint64_t addr) { head_ = head::Of(Kind::Id, false, addr); }
  bool IsNull() const { return Id == 0; }
  std::string String() const;  // "%x@%x"
  friend bool operator==(const VkrPtr& x, const VkrPtr& y) {
    return x.head_ == y.head_ && x.Id == y.Id;
  }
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

// The characters of a text, shared by the values that hold it.
struct TextObject : Counted {
  explicit TextObject(std::string&& t) : text(std::move(t)) {}
  explicit TextObject(std::string_view chars) : text(chars) {}
  const std::string text;
  // The text's hash, kept once a pair key needed it (0 until then), so that a text used as a
  // key again and again is hashed once.
  mutable std::atomic<uint64_t> hash{0};
};

// An immutable text shared between the variables that hold it.
class Str {
 public:
  Str();
  explicit Str(std::string&& text);
  // A text of its own holding a copy of the characters.
  explicit Str(std::string_view chars);
  const std::string& get() const { return text_->text; }
  operator const std::string&() const { return text_->text; }  // NOLINT: reads like a string
  // The text's hash as pair keys use it, worked out once per text.
  uint64_t Hash() const {
    const uint64_t hash = text_->hash.load(std::memory_order_relaxed);
    return hash != 0 ? hash : FirstHash();
  }

 private:
  uint64_t FirstHash() const;  // works out the hash and keeps it in the text

  uint64_t head_ = head::Of(Kind::Str, true);
  Ref<const TextObject> text_;
};

struct Value;

// The shared buffer behind list views: the members themselves, held by value. `items().size()` is
// how far any view has written; `capacity()` is how far views may grow before an append moves to
// a new buffer. A buffer remembers whether a member ever was a list, pair, span or id: only such
// buffers hold anything the collector must visit, and only one that held a list or span can
// hold itself.
class ListBuffer : public Counted {
 public:
  explicit ListBuffer(size_t capacity);
  ~ListBuffer() override;
  const BigVector<Value>& items() const { return items_; }
  size_t capacity() const { return capacity_; }
  // Members rewritten in place by the collector and by sort, which keep every member's kind.
  BigVector<Value>& members() { return items_; }
  inline void Put(size_t i, Value value);
  // Adds a member at the end; the caller keeps to the capacity.
  inline void Add(Value value);
  bool HoldsReferences() const { return holds_references_; }
  bool HoldsContainers() const { return holds_containers_; }
  // Called by the collector once it finds no member that refers to anything.
  void ClearReferences() { holds_references_ = holds_containers_ = false; }
  // Whether the buffer is on its family's list of buffers that might hold themselves. A watched
  // buffer that its last view lets go of gives up its members at once but stays allocated, as
  // a dead entry, until the family's list drops it.
  bool watched = false;
  bool Dead() const { return dead_; }

 private:
  void Dispose() const override;
  void DropMembers();
  inline void Note(const Value& value);
  BigVector<Value> items_;
  size_t capacity_ = 0;
  bool holds_references_ = false;
  bool holds_containers_ = false;
  bool dead_ = false;
};

// A list: a view of the first `size()` members of a shared buffer. Copies of the record share
// the buffer, so replacing a member is seen by every view covering it, while an append lengthens
// only the appender's view.
struct List {
  List() = default;
  List(Ref<ListBuffer> buffer, size_t length) : head_(HeadFor(length)), buf(std::move(buffer)) {}

 private:
  static constexpr uint64_t HeadFor(size_t length) { return head::Of(Kind::List, true, length); }
  uint64_t head_ = HeadFor(0);

 public:
  Ref<ListBuffer> buf;

  size_t size() const { return head_ >> head::kExtraShift; }
  void SetSize(size_t length) { head_ = HeadFor(length); }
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
  // The key of a str value, whose text keeps its hash.
  static PairKeyView OfStr(const Str& str) {
    return {Kind::Str, false, 0, str.get(), KeyHash(str.Hash(), Kind::Str)};
  }
  // A payload's hash with the kind folded in, so int 5 and byte 5 fall in different buckets.
  static uint64_t KeyHash(uint64_t payload_hash, Kind kind) {
    return payload_hash ^ ((static_cast<uint64_t>(kind) + 1) * 0x9E3779B97F4A7C15ull);
  }
  // The key text after its kind: "5", "b.7", "true", "[1, 2]", "" for a span.
  std::string Spelled() const;
  friend bool operator==(const PairKeyView& x, const PairKeyView& y) {
    return x.hash == y.hash && x.kind == y.kind && x.numeric == y.numeric &&
           (x.numeric ? x.number == y.number : SameText(x.text, y.text));
  }
  // A key looked up by the str that made the entry shares the entry's characters: such texts are
  // equal without reading them.
  static bool SameText(std::string_view x, std::string_view y) {
    return x.size() == y.size() && (x.data() == y.data() || x == y);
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
class PairMap : public Counted {
 public:
  std::vector<std::pair<PairKey, VkrPtr>> entries;

  // A key found in the first bucket it probes, the commonest lookup, is found inline.
  const VkrPtr* Find(const PairKeyView& key) const {
    if (!index_.empty()) {
      const Bucket& bucket = index_[key.hash & (index_.size() - 1)];
      if (bucket.entry != 0 && bucket.tag == static_cast<uint32_t>(key.hash >> 32)) {
        const auto& [held, ref] = entries[bucket.entry - 1];
        if (held.View() == key) return &ref;
      }
    }
    return Search(key);
  }
  VkrPtr* Find(const PairKeyView& key) {
    return const_cast<VkrPtr*>(static_cast<const PairMap&>(*this).Find(key));
  }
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
  // The entries in turn while there is no index, else every bucket of the key's probe run.
  const VkrPtr* Search(const PairKeyView& key) const;
  void Reindex(size_t buckets);
  void IndexEntry(size_t position);

  std::vector<Bucket> index_;  // empty while the entries are few; a power of two long otherwise
  bool aliased_ = false;
};

struct Pair {
  Pair() = default;
  explicit Pair(Ref<PairMap> m) : map(std::move(m)) {}
  static Pair New();

 private:
  uint64_t head_ = head::Of(Kind::Pair, true);

 public:
  Ref<PairMap> map;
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

// Records too big for a value's second word live boxed on the heap, shared by copies.
template <typename T>
struct Boxed : Counted {
  explicit Boxed(T v) : value(std::move(v)) {}
  const T value;
};

// A value: 16 bytes, the kind in the first word's low byte. Ints that fit 64 bits, floats that
// fit a double, bools and bytes are held in the second word and copied without touching any
// count; texts, lists and pairs hold their record's handle there; bigger numbers, spans, arrays
// and functions a box. The records that have a head word of their own (lists, pairs, texts, ids)
// sit in the value as themselves, so As* can give them by reference.
struct Value {
  Value() {}             // NOLINT: the union's raw words are the active member
  Value(Noth) {}         // NOLINT
  Value(const Int& i) {  // NOLINT
    if (i.IsSmall()) {
      raw_.head = head::Of(Kind::Int);
      raw_.word = static_cast<uint64_t>(i.Small());
    } else {
      SetBoxed(Kind::Int, new Boxed<Int>(i));
    }
  }
  Value(const Float& f);                                                   // NOLINT
  Value(Str s) { new (&str_) Str(std::move(s)); }                          // NOLINT
  Value(Array a) { SetBoxed(Kind::Arr, new Boxed<Array>(std::move(a))); }  // NOLINT
  Value(List l) { new (&list_) List(std::move(l)); }                       // NOLINT
  Value(Pair p) { new (&pair_) Pair(std::move(p)); }                       // NOLINT
  Value(bool b) {
    raw_.head = head::Of(Kind::Bool);
    raw_.word = b;
  }  // NOLINT
  Value(uint8_t b) {
    raw_.head = head::Of(Kind::Byte);
    raw_.word = b;
  }                                                                             // NOLINT
  Value(FuncPtr f) { SetBoxed(Kind::Func, new Boxed<FuncPtr>(std::move(f))); }  // NOLINT
  Value(VkrPtr r) { new (&id_) VkrPtr(r); }                                     // NOLINT
  Value(Span s);                                                                // NOLINT
  static Value FromText(std::string text) { return Value(Str(std::move(text))); }
  // A str of a copy of the characters, made without a string in between.
  static Value FromChars(std::string_view chars) { return Value(Str(chars)); }
  static Value SmallInt(int64_t i) {
    Value v;
    v.raw_.head = head::Of(Kind::Int);
    v.raw_.word = static_cast<uint64_t>(i);
    return v;
  }

  Value(const Value& other) : raw_(other.raw_) { RetainHeld(); }
  Value(Value&& other) noexcept : raw_(other.raw_) { other.raw_ = Raw{}; }
  Value& operator=(const Value& other) {
    other.RetainHeld();  // first, in case the two share an object held by this one alone
    ReleaseHeld();
    raw_ = other.raw_;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      ReleaseHeld();
      raw_ = other.raw_;
      other.raw_ = Raw{};
    }
    return *this;
  }
  ~Value() { ReleaseHeld(); }
  // Makes the value noth, letting go of what it held.
  void Clear() {
    ReleaseHeld();
    raw_ = Raw{};
  }

  Kind kind() const { return static_cast<Kind>(raw_.head & head::kKindMask); }
  bool Is(Kind k) const { return kind() == k; }

  // Numbers are given as records built from the value: a copy for those held in the second
  // word, a shared handle of the heap number otherwise.
  Int AsInt() const {
    return IsSmallInt() ? Int(SmallIntValue()) : static_cast<const Boxed<Int>*>(Held())->value;
  }
  Float AsFloat() const;
  // The int, when it fits 64 bits (as all but big ones do), without building a record.
  bool IsSmallInt() const { return raw_.head == head::Of(Kind::Int); }
  int64_t SmallIntValue() const { return static_cast<int64_t>(raw_.word); }
  const std::string& AsStr() const { return str_.get(); }
  const Str& AsStrRecord() const { return str_; }
  const Array& AsArr() const { return BoxOf<Array>(); }
  const List& AsList() const { return list_; }
  List& AsList() { return list_; }
  const Pair& AsPair() const { return pair_; }
  bool AsBool() const { return raw_.word != 0; }
  uint8_t AsByte() const { return static_cast<uint8_t>(raw_.word); }
  const FuncPtr& AsFunc() const { return BoxOf<FuncPtr>(); }
  const VkrPtr& AsId() const { return id_; }
  const Span& AsSpan() const { return BoxOf<Span>(); }

 private:
  struct Raw {
    uint64_t head = 0;  // kind Noth
    uint64_t word = 0;
  };
  // The counted object the second word points at, when the head says it holds one.
  const Counted* Held() const {
    return (raw_.head & head::kHeld) ? reinterpret_cast<const Counted*>(raw_.word) : nullptr;
  }
  void RetainHeld() const {
    if (const Counted* held = Held()) held->Retain();
  }
  void ReleaseHeld() {
    if (const Counted* held = Held()) held->Release();
  }
  void SetBoxed(Kind kind, const Counted* box) {
    box->Retain();
    raw_.head = head::Of(kind, true);
    raw_.word = reinterpret_cast<uint64_t>(box);
  }
  template <typename T>
  const T& BoxOf() const {
    return static_cast<const Boxed<T>*>(Held())->value;
  }

  // Every member starts with the head word, so the kind reads the same through any of them.
  union {
    Raw raw_{};
    Str str_;
    List list_;
    Pair pair_;
    VkrPtr id_;
  };
};
static_assert(sizeof(Value) == 16, "a value is two words");

const Value& List::operator[](size_t i) const { return buf->items()[i]; }

// Member writes are the inner step of loops over lists: they are inlined where they are made.
void ListBuffer::Note(const Value& value) {
  switch (value.kind()) {
    case Kind::List:
    case Kind::Span: holds_containers_ = true; [[fallthrough]];
    case Kind::Pair:
    case Kind::Id: holds_references_ = true; break;
    default: break;
  }
}

void ListBuffer::Put(size_t i, Value value) {
  Note(value);
  items_[i] = std::move(value);
}

void ListBuffer::Add(Value value) {
  Note(value);
  items_.push_back(std::move(value));
}

}  // namespace vkr
