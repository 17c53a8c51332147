// Server mode runs in a program of its own, which "-server" starts in place of velkaro: the HTTP
// server library, and the TLS and compression libraries under it, are then never loaded by runs
// and the console, and velkaro itself can carry the C++ runtime inside it.
#pragma once
#include <string>
#include <vector>

namespace vkr {

// What the server program is told to do: listen on `address`, run the start-up `script` (empty
// for none), show its listing first when `show_source`, in safe mode when `safe`. `words` are
// the command line velkaro was given, which scripts can read.
struct ServerLaunch {
  std::string address;
  std::string script;
  bool show_source = false;
  bool safe = false;
  std::vector<std::string> words;
};

// The places the server program is looked for, in order: beside the executable in `exe_dir`
// (the build tree), in the program folder of the installation the executable sits in, and in
// the program folder it was built to be installed to.
std::vector<std::string> ServerProgramPaths(const std::string& exe_dir);

// Replaces this process with the first server program of ServerProgramPaths that exists. Returns
// only when none could be started, after saying why on standard error; the status is then 1.
int ExecServerProgram(const std::string& exe_dir, const ServerLaunch& launch);

// The server program's side: reads the launch back from its arguments; false when they are not
// the ones ExecServerProgram passes.
bool ReadServerLaunch(int argc, char** argv, ServerLaunch* launch);

}  // namespace vkr
