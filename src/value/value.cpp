// Value records: kind names, texts, list views and pair maps.
#include "value/value.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/format.h"

#include "base/kind_names.h"

namespace vkr {

static_assert(kKindNameCount == kKindCount, "every kind has a name");

const char* KindName(Kind kind) {
  auto code = static_cast<size_t>(kind);
  return code < kKindCount ? kKindNames[code] : "noth";
}

std::string VkrPtr::String() const {
  return Format("%llx@%llx", static_cast<unsigned long long>(Addr()),
                static_cast<unsigned long long>(Id));
}

namespace {
// The one empty text, never freed: its count starts above zero and no holder drops the last one.
const TextObject* EmptyText() {
  static const auto* empty = [] {
    auto* text = new TextObject(std::string());
    text->Retain();
    return text;
  }();
  return empty;
}
}  // namespace

Str::Str() : text_(EmptyText()) {}
Str::Str(std::string&& text)
    : text_(text.empty() ? EmptyText() : new TextObject(std::move(text))) {}
Str::Str(std::string_view chars) : text_(chars.empty() ? EmptyText() : new TextObject(chars)) {}

Value::Value(const Float& f) {
  if (f.Big()) {
    SetBoxed(Kind::Float, new Boxed<Float>(f));
  } else {
    raw_.head = head::Of(Kind::Float);
    const double d = f.ToDouble();
    std::memcpy(&raw_.word, &d, sizeof d);
  }
}

Value::Value(Span s) { SetBoxed(Kind::Span, new Boxed<Span>(std::move(s))); }

Float Value::AsFloat() const {
  if (const Counted* held = Held()) return static_cast<const Boxed<Float>*>(held)->value;
  double d;
  std::memcpy(&d, &raw_.word, sizeof d);
  return Float::FromDouble(d);
}

ListBuffer::ListBuffer(size_t capacity) : capacity_(capacity) { items_.reserve(capacity); }

namespace {
// Buffers whose last view a dying buffer held, destroyed one after another by the outermost
// dying buffer of the thread rather than each inside the one that held it.
thread_local std::vector<Ref<ListBuffer>> doomed_buffers;
thread_local bool destroying_buffers = false;
}  // namespace

ListBuffer::~ListBuffer() { DropMembers(); }

void ListBuffer::Dispose() const {
  auto* self = const_cast<ListBuffer*>(this);
  if (!watched) {
    delete self;
    return;
  }
  self->DropMembers();
  self->dead_ = true;
}

// A list nested a million levels deep would otherwise take a native frame per level to free.
void ListBuffer::DropMembers() {
  if (holds_containers_) {
    for (Value& member : items_) {
      if (member.Is(Kind::List)) doomed_buffers.push_back(std::move(member.AsList().buf));
    }
  }
  items_ = BigVector<Value>();
  if (destroying_buffers) return;
  destroying_buffers = true;
  while (!doomed_buffers.empty()) {
    Ref<ListBuffer> next = std::move(doomed_buffers.back());
    doomed_buffers.pop_back();
    next.reset();  // when it was the last view, its own nested buffers join the work list
  }
  destroying_buffers = false;
}

void List::Set(size_t i, Value value) { buf->Put(i, std::move(value)); }

void List::Append(Value value) {
  const size_t len = size();
  if (buf && len < buf->capacity()) {
    if (len < buf->items().size()) {
      buf->Put(len, std::move(value));  // another view wrote here before: overwritten
    } else {
      buf->Add(std::move(value));
    }
    SetSize(len + 1);
    return;
  }
  auto grown = MakeRef<ListBuffer>(std::max<size_t>(4, len * 2));
  for (size_t i = 0; i < len; ++i) grown->Add(buf->items()[i]);
  grown->Add(std::move(value));
  buf = std::move(grown);
  SetSize(len + 1);
}

namespace {
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// A bijection of 64-bit words in which every input bit reaches every output bit.
uint64_t Scramble(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

template <typename T>
uint64_t Load(const char* p) {
  T word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Texts of up to 16 bytes, the usual keys, are hashed inline: two loads that between them cover
// every byte (overlapping when the text is shorter than both), scrambled with the length. Longer
// texts go to the library's hash.
uint64_t HashText(std::string_view text) {
  const size_t n = text.size();
  const char* p = text.data();
  if (n > 16) return std::hash<std::string_view>{}(text);
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Load<uint64_t>(p);
    b = Load<uint64_t>(p + n - 8);
  } else if (n >= 4) {
    a = Load<uint32_t>(p);
    b = Load<uint32_t>(p + n - 4);
  } else if (n > 0) {
    a = uint64_t{static_cast<unsigned char>(p[0])} << 16 |
        uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
  }
  return Scramble(Scramble(a ^ (n * kGolden)) ^ b);
}
}  // namespace

PairKeyView PairKeyView::Number(Kind kind, int64_t number) {
  return {kind, true, number, {}, KeyHash(Scramble(static_cast<uint64_t>(number)), kind)};
}

PairKeyView PairKeyView::Text(Kind kind, std::string_view text) {
  return {kind, false, 0, text, KeyHash(HashText(text), kind)};
}

uint64_t Str::FirstHash() const {
  const uint64_t hash = HashText(text_->text);
  text_->hash.store(hash, std::memory_order_relaxed);  // every thread works out the same hash
  return hash;
}

std::string PairKeyView::Spelled() const {
  if (!numeric) return std::string(text);
  switch (kind) {
    case Kind::Bool: return number ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(number);
    default: return std::to_string(number);
  }
}

PairKey::PairKey(const PairKeyView& view) : PairKey(view, view.numeric ? Str() : Str(view.text)) {}

PairKey::PairKey(const PairKeyView& view, Str same_text)
    : kind(view.kind),
      numeric(view.numeric),
      number(view.number),
      text(std::move(same_text)),
      hash(view.hash) {}

const VkrPtr* PairMap::Search(const PairKeyView& key) const {
  if (index_.empty()) {
    for (const auto& [held, ref] : entries) {
      if (held.View() == key) return &ref;  // the hashes are compared first
    }
    return nullptr;
  }
  const size_t mask = index_.size() - 1;
  const auto tag = static_cast<uint32_t>(key.hash >> 32);
  for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const Bucket& bucket = index_[i];
    if (bucket.entry == 0) return nullptr;
    if (bucket.tag != tag) continue;
    const auto& [held, ref] = entries[bucket.entry - 1];
    if (held.View() == key) return &ref;
  }
}

void PairMap::Add(PairKey key, VkrPtr ref) {
  entries.emplace_back(std::move(key), ref);
  const size_t count = entries.size();
  if (index_.empty()) {
    if (count > kScanLimit) Reindex(4 * kScanLimit);
    return;
  }
  // At most three quarters full, so that probe runs stay short.
  if (4 * count > 3 * index_.size()) {
    Reindex(2 * index_.size());
  } else {
    IndexEntry(count - 1);
  }
}

void PairMap::Set(PairKey key, VkrPtr ref) {
  if (VkrPtr* member = Find(key.View())) {
    *member = ref;
  } else {
    Add(std::move(key), ref);
  }
}

void PairMap::Reindex(size_t buckets) {
  index_.assign(buckets, Bucket{});
  for (size_t k = 0; k < entries.size(); ++k) IndexEntry(k);
}

void PairMap::IndexEntry(size_t position) {
  const uint64_t hash = entries[position].first.hash;
  const size_t mask = index_.size() - 1;
  size_t i = hash & mask;
  while (index_[i].entry != 0) i = (i + 1) & mask;
  // Positions fit 32 bits: four billion entries would take hundreds of gigabytes.
  index_[i] = Bucket{static_cast<uint32_t>(position + 1), static_cast<uint32_t>(hash >> 32)};
}

Pair Pair::New() { return Pair(MakeRef<PairMap>()); }

}  // namespace vkr
