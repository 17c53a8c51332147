// Interned names: every variable, node and action name the engine handles is a small number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

using Sym = uint32_t;

// Gives the number of a name, adding the name on first sight. Safe from any thread.
Sym Intern(std::string_view name);
// The number of a name interned already; false for a name never seen (which no store can bind).
bool FindSym(std::string_view name, Sym* sym);
// The text of an interned name. The reference stays valid for the life of the process (a
// released name's text is then another name's).
const std::string& SymName(Sym sym);
// Whether the name begins with "_temp_": temporaries do not survive a collection.
bool IsTempSym(Sym sym);

// A point in the table's history: names interned after it are new since then.
using SymMark = uint64_t;
SymMark MarkSyms();
// Forgets those of `syms` that were first interned after `mark`, so that their numbers serve
// new names (code that comes and goes, as a server's requests do, then leaves no names behind).
// The caller vouches that nothing (code, store, value or task) uses them any more.
void ReleaseSymsSince(SymMark mark, const std::vector<Sym>& syms);

}  // namespace vkr
