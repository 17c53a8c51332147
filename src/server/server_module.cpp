// Finding and loading the server module, and entering server mode through it.
#include "server/server_module.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "builtins/shared_library.h"

namespace vkr {
namespace {

// True only for a regular file that stat can reach, following links, so a directory or a dangling
// link at a candidate path is passed over.
bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int CannotLoad(const std::string& reason) {
  std::fprintf(stderr, "velkaro: cannot load the server module: %s\n", reason.c_str());
  return 1;
}

}  // namespace

std::vector<std::string> ServerModulePaths(const std::string& exe_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  // Paths are compared after lexical normalisation, so a candidate already listed is not added
  // again; "bin/../lib" and "lib" count as one.
  auto add = [&paths](const fs::path& path) {
    std::string text = path.lexically_normal().string();
    for (const std::string& p : paths) {
      if (p == text) return;
    }
    paths.push_back(text);
  };
  if (!exe_dir.empty()) {
    add(fs::path(exe_dir) / VELKARO_SERVER_MODULE);
    add(fs::path(exe_dir) / ".." / VELKARO_MODULE_SUBDIR / VELKARO_SERVER_MODULE);
  }
  add(fs::path(VELKARO_MODULE_DIR) / VELKARO_SERVER_MODULE);
  return paths;
}

int RunServerModule(const std::string& exe_dir, const std::string& address,
                    const std::string& script, bool show_source) {
  std::vector<std::string> paths = ServerModulePaths(exe_dir);
  for (const std::string& path : paths) {
    if (!IsFile(path)) continue;
    SharedLibrary module(path);  // stays loaded to the end: its threads may outlive the call
    decltype(&VelkaroServe) serve = nullptr;
    // A file that exists but lacks the entry ends the search with the loader's error; later
    // candidate paths are not tried.
    if (!module.Find("VelkaroServe", &serve)) return CannotLoad(module.Error());
    return serve(address.c_str(), script.c_str(), show_source ? 1 : 0);
  }
  std::string where;
  // Lists every candidate path, separated by ", ", so the message shows all the places that were
  // searched.
  for (const std::string& path : paths) where += (where.empty() ? "" : ", ") + path;
  return CannotLoad("no module at " + where);
}

}  // namespace vkr
