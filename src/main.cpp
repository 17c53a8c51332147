// Start-up: switches, script lookup, and the choice of script, console or server mode.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "base/script_file.h"
#include "builtins/catalogue.h"
#include "builtins/system_facts.h"
#include "concurrency/tasks.h"
#include "console/console.h"
#include "engine/duration_text.h"
#include "engine/interpreter.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"
#include "front/source_listing.h"
#include "server/server_program.h"

namespace vkr {
namespace {

constexpr const char* kDefaultScript = "main.vkr";
constexpr const char* kDefaultPort = "5000";

bool IsInfoWord(const std::string& w) { return w == "-h" || w == "--help" || w == "--version"; }

struct Switches {
  bool debug = false, safe = false, source = false, server = false;
};

Switches ReadSwitches(const std::vector<std::string>& words) {
  Switches s;
  for (const std::string& w : words) {
    s.debug |= w == "-debug";
    s.safe |= w == "-safe";
    s.source |= w == "-source";
    s.server |= w == "-server";
  }
  return s;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// The path beside the executable when it exists, else "./" and the name.
std::string get_script_path(const std::string& name) {
  std::string dir = ExecutableDir();
  if (!dir.empty()) {
    std::string joined = (std::filesystem::path(dir) / name).string();
    if (Exists(joined)) return joined;
  }
  return "./" + name;
}

// The first command-line word naming an existing entry, here or beside the executable; when no
// word names a script, "main.vkr" looked up the same way. Empty when none is found.
std::string find_file_main(const std::vector<std::string>& words, bool script_named) {
  std::vector<std::string> candidates(words.begin() + 1, words.end());
  if (!script_named) candidates.emplace_back(kDefaultScript);
  for (const std::string& c : candidates) {
    if (Exists(c)) return c;
    std::string beside = get_script_path(c);
    if (Exists(beside)) return beside;
  }
  return "";
}

// The port word: the word after the first "-server", or the default.
std::string PortWord(const std::vector<std::string>& words) {
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-server") return i + 1 < words.size() ? words[i + 1] : kDefaultPort;
  }
  return kDefaultPort;
}

bool IsSwitch(const std::string& w) {
  return w == "-debug" || w == "-safe" || w == "-source" || w == "-server";
}

// The first word that is neither a switch nor the port word after "-server": the script's name.
std::string FirstPlainWord(const std::vector<std::string>& words, bool server) {
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (IsSwitch(w)) continue;
    if (server && words[i - 1] == "-server") continue;
    return w;
  }
  return "";
}

// "-h", "--help" or "--version" when one comes before the script's name; words after the name
// belong to the script.
std::string InfoRequest(const std::vector<std::string>& words, bool server) {
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (IsInfoWord(w)) return w;
    if (IsSwitch(w) || (server && words[i - 1] == "-server")) continue;
    return "";
  }
  return "";
}

int RunScript(const std::string& path, const Switches& s) {
  std::string text, reason;
  if (!ReadScriptFile(path, &text, &reason)) {
    std::fputs(Format(msg::kCannotReadScript, path, reason).c_str(), stderr);
    return 1;
  }
  if (s.source) Out(ShowSource(text));
  auto started = std::chrono::steady_clock::now();
  std::string root;
  auto in = Interpreter::NewInterpreter(text, path, &root);
  if (s.debug) {
    FlushOut();
    PrintActs(in->Code->Snapshot());
    std::fflush(stdout);
  }
  in->Nothing(Intern("Nothing"));
  Result result = in->Run(root);
  in->Processes.clear();  // results never collected; their records would keep the script alive
  if (s.debug) {
    auto took = std::chrono::steady_clock::now() - started;
    Out(Format(msg::kRunTook,
               DurationText(std::chrono::duration_cast<std::chrono::nanoseconds>(took))));
  }
  FlushOut();
  return Failed(result) ? 1 : 0;
}

int Start(const std::vector<std::string>& words) {
  SetCommandLine(words);
  Switches s = ReadSwitches(words);
  std::string info = InfoRequest(words, s.server);
  if (!info.empty()) {
    if (info == "--version") {
      Out(Format(msg::kVersionLine, VelkaroVersion()));
    } else {
      Out(msg::kUsage);
    }
    FlushOut();
    return 0;
  }
  if (s.safe) SetSafeMode();
  std::string word = FirstPlainWord(words, s.server);
  std::string script = find_file_main(words, !word.empty());
  if (script.empty() && !word.empty()) {
    std::fputs(Format(msg::kCannotFindScript, word).c_str(), stderr);
    return 1;
  }
  if (s.server) {
    ServerLaunch launch{PortWord(words), script, s.source, s.safe, words};
    return ExecServerProgram(ExecutableDir(), launch);
  }
  if (!script.empty()) return RunScript(script, s);
  return RunConsole();
}

}  // namespace
}  // namespace vkr

int main(int argc, char** argv) {
  vkr::RegisterLibrary();
  std::vector<std::string> words(argv, argv + argc);
  int status = vkr::RunOnScriptStack([&words] { return vkr::Start(words); });
  vkr::EndProgram(status);  // safe while process tasks still run
}
