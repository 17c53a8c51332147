// Value records: kind names, texts, list views and pair maps.
#include "value/value.h"

#include <algorithm>

#include "base/format.h"

#include "base/kind_names.h"

namespace vkr {

static_assert(kKindNameCount == kKindCount, "every kind has a name");

const char* KindName(Kind kind) {
  auto code = static_cast<size_t>(kind);
  return code < kKindCount ? kKindNames[code] : "noth";
}

std::string VkrPtr::String() const {
  return Format("%llx@%llx", static_cast<unsigned long long>(Addr),
                static_cast<unsigned long long>(Id));
}

namespace {
const std::shared_ptr<const std::string>& EmptyText() {
  static const auto* empty =
      new std::shared_ptr<const std::string>(std::make_shared<std::string>());
  return *empty;
}
}  // namespace

Str::Str() : text_(EmptyText()) {}
Str::Str(std::string text)
    : text_(text.empty() ? EmptyText() : std::make_shared<const std::string>(std::move(text))) {}

ListBuffer::ListBuffer(size_t capacity) : capacity_(capacity) { items_.reserve(capacity); }

namespace {
// Buffers whose last view a dying buffer held, destroyed one after another by the outermost
// dying buffer of the thread rather than each inside the one that held it.
thread_local std::vector<std::shared_ptr<ListBuffer>> doomed_buffers;
thread_local bool destroying_buffers = false;
}  // namespace

// A list nested a million levels deep would otherwise take a native frame per level to free.
ListBuffer::~ListBuffer() {
  if (!holds_containers_) return;
  for (Value& member : items_) {
    if (member.Is(Kind::List)) doomed_buffers.push_back(std::move(std::get<List>(member.v).buf));
  }
  if (destroying_buffers) return;
  destroying_buffers = true;
  while (!doomed_buffers.empty()) {
    std::shared_ptr<ListBuffer> next = std::move(doomed_buffers.back());
    doomed_buffers.pop_back();
    next.reset();  // when it was the last view, its own nested buffers join the work list
  }
  destroying_buffers = false;
}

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

void List::Set(size_t i, Value value) { buf->Put(i, std::move(value)); }

void List::Append(Value value) {
  if (buf && len < buf->capacity()) {
    if (len < buf->items().size()) {
      buf->Put(len, std::move(value));  // another view wrote here before: overwritten
    } else {
      buf->Add(std::move(value));
    }
    ++len;
    return;
  }
  auto grown = std::make_shared<ListBuffer>(std::max<size_t>(4, len * 2));
  for (size_t i = 0; i < len; ++i) grown->Add(buf->items()[i]);
  grown->Add(std::move(value));
  buf = std::move(grown);
  ++len;
}

const VkrPtr* PairMap::Find(const std::string& key) const {
  auto it = index.find(key);
  return it == index.end() ? nullptr : &entries[it->second].second;
}

void PairMap::Set(const std::string& key, VkrPtr ref) {
  auto [it, added] = index.emplace(key, entries.size());
  if (added) {
    entries.emplace_back(key, ref);
  } else {
    entries[it->second].second = ref;
  }
}

Pair Pair::New() { return Pair{std::make_shared<PairMap>()}; }

}  // namespace vkr
