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

void List::Append(VkrPtr ref) {
  if (buf && len < buf->capacity) {
    if (len < buf->items.size()) {
      buf->items[len] = ref;  // another view wrote here before: the shared buffer is overwritten
    } else {
      buf->items.push_back(ref);
    }
    ++len;
    return;
  }
  auto grown = std::make_shared<ListBuffer>();
  grown->capacity = std::max<size_t>(4, len * 2);
  grown->items.reserve(grown->capacity);
  if (buf)
    grown->items.assign(buf->items.begin(), buf->items.begin() + static_cast<ptrdiff_t>(len));
  grown->items.push_back(ref);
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
