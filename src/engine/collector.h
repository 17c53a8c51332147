// The compacting collector of an interpreter's store.
#pragma once

namespace vkr {

class Interpreter;

// One collection step: compacts the store when it has grown enough since the last collection.
void GCE(Interpreter& in);
// Compacts the store now: keeps what names reach (temporaries excepted), rewrites references,
// turns ids whose target was dropped into null references.
void Collect(Interpreter& in);

}  // namespace vkr
