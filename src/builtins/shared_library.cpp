// SharedLibrary: libraries opened with dlopen and their functions found with dlsym.
#include "builtins/shared_library.h"

#include <dlfcn.h>

#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

// The loader keeps its last message per thread, so reading it right after the failing call
// gives this call's reason even while other threads load libraries.
std::string LastLoaderError(const std::string& fallback) {
  const char* text = dlerror();
  return text ? text : Format(msg::kCannotBeLoaded, fallback);
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& name) {
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = LastLoaderError(name);
}

void* SharedLibrary::Lookup(const char* symbol) {
  if (!handle_) return nullptr;
  dlerror();  // drop an older message so that a failure below reads its own
  void* address = dlsym(handle_, symbol);
  if (!address) error_ = LastLoaderError(symbol);
  return address;
}

}  // namespace vkr
