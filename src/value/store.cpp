// The per-thread pool of emptied variable stores.
#include "value/store.h"

namespace vkr {
namespace {

constexpr size_t kPoolSize = 4096;

// Interpreters may end after their thread's pool (in static destructors): the flag, which
// needs no destruction, tells that the pool is gone.
thread_local bool pool_gone = false;

struct VarsPool {
  std::vector<std::unique_ptr<Vars>> free;
  ~VarsPool() { pool_gone = true; }
};

VarsPool& Pool() {
  thread_local VarsPool pool;
  return pool;
}

}  // namespace

std::unique_ptr<Vars> TakeVars() {
  if (pool_gone) return std::make_unique<Vars>();
  VarsPool& pool = Pool();
  if (pool.free.empty()) return std::make_unique<Vars>();
  std::unique_ptr<Vars> vars = std::move(pool.free.back());
  pool.free.pop_back();
  return vars;
}

void ReturnVars(std::unique_ptr<Vars> vars) {
  if (!vars || pool_gone) return;
  VarsPool& pool = Pool();
  if (vars->capacity() > kPooledCells || pool.free.size() >= kPoolSize) return;
  vars->Clear();
  pool.free.push_back(std::move(vars));
}

}  // namespace vkr
