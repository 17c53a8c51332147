// The per-thread pool of emptied variable stores.
#include "value/store.h"

#include "base/free_list.h"

namespace vkr {
namespace {

using VarsPool = FreeList<std::unique_ptr<Vars>, 4096>;

}  // namespace

std::unique_ptr<Vars> TakeVars() {
  std::unique_ptr<Vars> vars = VarsPool::Take();
  return vars ? std::move(vars) : std::make_unique<Vars>();
}

void ReturnVars(std::unique_ptr<Vars> vars) {
  if (!vars || vars->capacity() > kPooledCells) return;
  vars->Clear();
  VarsPool::Give(vars);
}

}  // namespace vkr
