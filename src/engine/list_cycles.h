// Lists that hold themselves: the buffers of each family that might, and the pass that frees
// those nothing else holds any more.
#pragma once
#include "engine/interpreter.h"

namespace vkr {

// A list buffer holds its members by value, so a buffer that holds a view of itself (through its
// own members, or through other lists and spans) keeps itself alive, and counting references
// alone would never free it. Every buffer that takes a list or span member is therefore watched,
// per family; once a family watches twice as many as survived its last pass, a pass frees the
// watched buffers that are held only by each other.
void WatchList(Interpreter& in, const List& list);

// Watches the list's buffer when it holds a list or span and is not watched yet.
inline void NoteListMembers(Interpreter& in, const List& list) {
  if (list.buf && list.buf->HoldsContainers() && !list.buf->watched) WatchList(in, list);
}

// Runs the pass over the family's watched buffers now; gives how many buffers it freed.
size_t FreeListCycles(Interpreter& in);

}  // namespace vkr
