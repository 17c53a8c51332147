// The compacting collector of an interpreter's store.
#pragma once
#include <algorithm>
#include <cstddef>

#include "value/store.h"

namespace vkr {

class Interpreter;

// A store never collects below this many cells: small stores stay cheap to run.
constexpr size_t kCollectFloor = 4096;

// Collections are amortised: a store is compacted when it has grown to three times the cells
// that survived the last collection (never below the floor), so every cell is moved a bounded
// number of times on average (a list built item by item is moved about 1.5 times over) and the
// total work stays linear in the allocations. Inline: every line end asks.
inline bool CollectionDue(const Vars& v) {
#ifdef VELKARO_GC_STRESS
  return true;
#endif
  return v.heapSize() >= std::max(kCollectFloor, 3 * static_cast<size_t>(v.gcSize));
}

// One collection step: compacts the store when it has grown enough since the last collection.
void GCE(Interpreter& in);
// Compacts the store now: keeps what names reach (temporaries excepted), rewrites references,
// turns ids whose target was dropped into null references.
void Collect(Interpreter& in);

}  // namespace vkr
