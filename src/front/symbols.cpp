// Interned names: one process-wide table from text to number and back.
#include "front/symbols.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace vkr {
namespace {

struct SymbolTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, Sym> numbers;
  std::deque<std::string> names;  // a deque never moves its elements, so views stay valid
  std::deque<bool> temporary;     // parallel to names
};

SymbolTable& Table() {
  static SymbolTable* table = new SymbolTable();  // never destroyed: threads may outlive main
  return *table;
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
  const size_t next = t.names.size();
  if ((next >> symbol_marks::kChunkBits) >= symbol_marks::kChunks) {
    throw std::length_error("too many distinct names");
  }
  auto& chunk = symbol_marks::chunks[next >> symbol_marks::kChunkBits];
  if (!chunk.load(std::memory_order_relaxed)) {
    chunk.store(new std::atomic<uint8_t>[size_t{1} << symbol_marks::kChunkBits](),
                std::memory_order_release);  // never freed: threads may outlive main
  }
  t.names.emplace_back(name);
  t.temporary.push_back(name.starts_with("_temp_"));
  Sym sym = static_cast<Sym>(t.names.size() - 1);
  t.numbers.emplace(t.names.back(), sym);
  return sym;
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
}  // namespace vkr
