// Registers the built-in library before any test runs, as main does before a script.
#include "builtins/catalogue.h"

namespace {

[[maybe_unused]] const bool kLibraryRegistered = (vkr::RegisterLibrary(), true);

}  // namespace
