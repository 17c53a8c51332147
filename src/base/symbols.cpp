// Interned names: one process-wide table from text to number and back.
#include "base/symbols.h"

#include <sys/mman.h>

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "base/messages.h"

namespace vkr {
namespace {

struct SymbolTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, Sym> numbers;
  std::deque<std::string> names;  // a deque never moves its elements, so views stay valid
  std::deque<bool> temporary;     // parallel to names
  std::deque<SymMark> born;       // parallel to names: when each name was interned
  std::vector<Sym> released;      // numbers free for new names
  SymMark interned = 0;           // names interned so far
};

SymbolTable& Table() {
  static SymbolTable* table = new SymbolTable();  // never destroyed: threads may outlive main
  return *table;
}

// A chunk of marks, all clear. Pages fresh from the system are zero already and are touched only
// where a name is marked, so the first chunk, made at every start, costs no page it does not use.
std::atomic<uint8_t>* NewMarkChunk() {
  constexpr size_t kBytes = size_t{1} << symbol_marks::kChunkBits;
  void* pages = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return new std::atomic<uint8_t>[kBytes]();
  return static_cast<std::atomic<uint8_t>*>(pages);
}

}  // namespace

std::atomic<std::atomic<uint8_t>*> symbol_marks::chunks[symbol_marks::kChunks];

Sym Intern(std::string_view name) {
  SymbolTable& t = Table();
  {
    std::shared_lock read(t.lock);
    auto it = t.numbers.find(name);
    if (it != t.numbers.end()) return it->second;
  }
  std::unique_lock write(t.lock);
  auto it = t.numbers.find(name);
  if (it != t.numbers.end()) return it->second;
  ++t.interned;
  Sym sym;
  if (t.released.empty()) {
    const size_t next = t.names.size();
    if ((next >> symbol_marks::kChunkBits) >= symbol_marks::kChunks) {
      throw std::length_error(msg::kTooManyNames);
    }
    auto& chunk = symbol_marks::chunks[next >> symbol_marks::kChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) {
      chunk.store(NewMarkChunk(), std::memory_order_release);  // never freed: threads outlive main
    }
    t.names.emplace_back(name);
    t.temporary.push_back(name.starts_with("_temp_"));
    t.born.push_back(t.interned);
    sym = static_cast<Sym>(t.names.size() - 1);
  } else {
    // A reused number keeps its below-the-root mark: a stale mark only costs a chain walk.
    sym = t.released.back();
    t.released.pop_back();
    t.names[sym] = name;
    t.temporary[sym] = name.starts_with("_temp_");
    t.born[sym] = t.interned;
  }
  t.numbers.emplace(t.names[sym], sym);
  return sym;
}

bool FindSym(std::string_view name, Sym* sym) {
  SymbolTable& t = Table();
  std::shared_lock read(t.lock);
  auto it = t.numbers.find(name);
  if (it == t.numbers.end()) return false;
  *sym = it->second;
  return true;
}

const std::string& SymName(Sym sym) {
  SymbolTable& t = Table();
  std::shared_lock read(t.lock);
  return t.names[sym];
}

}  // namespace vkr

namespace vkr {
bool IsTempSym(Sym sym) {
  SymbolTable& t = Table();
  std::shared_lock read(t.lock);
  return t.temporary[sym];
}

SymMark MarkSyms() {
  SymbolTable& t = Table();
  std::shared_lock read(t.lock);
  return t.interned;
}

void ReleaseSymsSince(SymMark mark, const std::vector<Sym>& syms) {
  SymbolTable& t = Table();
  std::unique_lock write(t.lock);
  for (Sym sym : syms) {
    if (sym >= t.names.size() || t.born[sym] <= mark) continue;
    auto it = t.numbers.find(t.names[sym]);
    if (it == t.numbers.end() || it->second != sym) continue;  // released already
    t.numbers.erase(it);
    std::string().swap(t.names[sym]);
    t.released.push_back(sym);
  }
}
}  // namespace vkr
