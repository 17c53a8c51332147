// SharedLibrary: a library opened while the program runs, so start-up does not map it.
#pragma once
#include <string>

namespace vkr {

// A library opened with dlopen on first need and never closed: threads may still be inside it
// when the program ends, and its own exit handlers expect it to stay mapped.
class SharedLibrary {
 public:
  // Opens `name`: a bare file name ("libcurl.so.4") is searched for as the loader searches for
  // the program's own libraries; a name with a "/" is a path. Every symbol is bound at once, so
  // a library missing a dependency fails here and not at its first call.
  explicit SharedLibrary(const std::string& name);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }

  // Why the library or the last symbol asked for could not be found: the loader's message,
  // which names the file and the symbol.
  const std::string& Error() const { return error_; }

  // Sets `*fn` to the function `symbol` of the library; false (and Error() set) when the
  // library is not loaded or has no such symbol.
  template <typename Fn>
  bool Find(const char* symbol, Fn** fn) {
    void* address = Lookup(symbol);
    *fn = reinterpret_cast<Fn*>(address);
    return address != nullptr;
  }

 private:
  void* Lookup(const char* symbol);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vkr
