// Finding the server program and starting it in place of velkaro, and its reading of the launch.
#include "server/server_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

// The arguments after the program's own name: address, script, the two switches, a marker,
// then the command line's words.
constexpr int kFixedArguments = 5;
// ReadServerLaunch expects this marker at argv[5], right after the four fixed values, and rejects
// a launch without it there.
constexpr const char* kWordsMarker = "--";

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int CannotStart(const std::string& reason) {
  std::fputs(Format(msg::kCannotStartServer, reason).c_str(), stderr);
  return 1;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<std::string> ServerProgramPaths(const std::string& exe_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  auto add = [&paths](const fs::path& path) {
    std::string text = path.lexically_normal().string();
    for (const std::string& p : paths) {
      if (p == text) return;
    }
    paths.push_back(text);
  };
  if (!exe_dir.empty()) {
    add(fs::path(exe_dir) / VELKARO_SERVER_PROGRAM);
    add(fs::path(exe_dir) / ".." / VELKARO_PROGRAM_SUBDIR / VELKARO_SERVER_PROGRAM);
  }
  add(fs::path(VELKARO_PROGRAM_DIR) / VELKARO_SERVER_PROGRAM);
  return paths;
}

int ExecServerProgram(const std::string& exe_dir, const ServerLaunch& launch) {
  std::vector<std::string> paths = ServerProgramPaths(exe_dir);
  for (const std::string& path : paths) {
    if (!IsFile(path)) continue;
    // Argument layout: argv[0] the program path, then address, script, "1"/"0" for showing the
    // source, "1"/"0" for safe mode, the marker, then the words. With no words argc is 6.
    std::vector<std::string> args = {path,
                                     launch.address,
                                     launch.script,
                                     launch.show_source ? "1" : "0",
                                     launch.safe ? "1" : "0",
                                     kWordsMarker};
    args.insert(args.end(), launch.words.begin(), launch.words.end());
    std::vector<char*> argv;
    // execv needs non-const char pointers; they point into `args`, which lives until execv either
    // replaces the process or fails.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushes every stdio stream first: execv discards this process image, and buffered output not
    // yet written would be lost.
    std::fflush(nullptr);
    ::execv(path.c_str(), argv.data());
    // execv returns only on failure, with errno set. The failure is reported for this path and no
    // further candidate is tried.
    return CannotStart(Format(msg::kHostCallFailed, path, LowerCase(std::strerror(errno))));
  }
  std::string where;
  for (const std::string& path : paths) where += (where.empty() ? "" : ", ") + path;
  return CannotStart(Format(msg::kNoServerProgram, where));
}

bool ReadServerLaunch(int argc, char** argv, ServerLaunch* launch) {
  // Needs at least 6 arguments and the marker exactly at argv[5]; any other layout was not built
  // by ExecServerProgram.
  if (argc < 1 + kFixedArguments || std::strcmp(argv[kFixedArguments], kWordsMarker) != 0) {
    return false;
  }
  launch->address = argv[1];
  launch->script = argv[2];
  // Only the exact text "1" turns a switch on; anything else reads as off.
  launch->show_source = std::strcmp(argv[3], "1") == 0;
  launch->safe = std::strcmp(argv[4], "1") == 0;
  // Every argument after the marker is a word, so with argc == 6 the list is empty.
  launch->words.assign(argv + 1 + kFixedArguments, argv + argc);
  return true;
}

}  // namespace vkr
