// Interned names: every variable, node and action name the engine handles is a small number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vkr {

using Sym = uint32_t;

// Gives the number of a name, adding the name on first sight. Safe from any thread.
Sym Intern(std::string_view name);
// The text of an interned name. The reference stays valid for the life of the process.
const std::string& SymName(Sym sym);
// Whether the name begins with "_temp_": temporaries do not survive a collection.
bool IsTempSym(Sym sym);

}  // namespace vkr
