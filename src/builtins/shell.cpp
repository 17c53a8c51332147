// Host programs run from "$" lines: "$" with the interpreter's own standard streams, "$$" with
// standard output and standard error collected into a str.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "builtins/catalogue.h"
#include "builtins/os_error.h"
#include "builtins/shell_words.h"
#include "builtins/template_format.h"
#include "builtins/template_holes.h"
#include "engine/family_turn.h"
#include "engine/handlers.h"
#include "engine/output.h"
#include "engine/settings.h"

extern char** environ;

namespace vkr {
namespace {

// The command of a "$" line: the line's text after its first "$", blanks trimmed.
std::string CommandText(const Action& a) {
  if (!a.Source) return "";
  const std::string& line = a.Source->Source;
  size_t dollar = line.find('$');
  if (dollar == std::string::npos) return "";
  size_t begin = line.find_first_not_of(" \t\r\n", dollar + 1);
  if (begin == std::string::npos) return "";
  size_t end = line.find_last_not_of(" \t\r\n");
  return line.substr(begin, end - begin + 1);
}

// The words of a command: the text is cut into words first, then every hole is filled inside
// its word with its value as it is, so a value read from outside never adds, removes or splits a
// word, nor becomes quoting. Each distinct hole is filled once, in order, as a template's are.
std::vector<std::string> CommandWords(Interpreter& in, const std::string& text) {
  std::vector<FilledHole> holes;
  std::unordered_map<std::string, std::string> filled;
  for (const HoleSpan& span : FindHoleSpans(text)) {
    const std::string hole = text.substr(span.begin, span.length);
    auto found = filled.find(hole);
    if (found == filled.end()) {
      found = filled.emplace(hole, FillHole(in, hole.substr(1, hole.size() - 2))).first;
    }
    holes.push_back({span.begin, span.length, found->second});
  }
  return GetParts(text, holes);
}

struct RunOutcome {
  std::string failure;  // empty when the program ran and ended with status 0
  std::string output;   // collected standard output and error
};

std::string StatusFailure(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 0 ? "" : Format(msg::kExitStatus, code);
  }
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    std::string text = name ? name : msg::kUnknownSignal;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Format(msg::kEndedBySignal, text);
  }
  return "";
}

// The spawn settings every program gets: default handling of the signals a shell would reset,
// and nothing blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// A captured program's output is kept in memory whole, so it is bounded: a program that writes
// more (one that never ends, say) is stopped instead of exhausting the interpreter's memory.
constexpr int kCaptureLimitMiB = 64;

// Reads the pipe to its end into `out`; true, with the reading stopped, once the output passes
// the limit.
bool ReadCapped(int fd, std::string* out) {
  constexpr size_t kLimit = size_t{kCaptureLimitMiB} << 20;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (out->size() + static_cast<size_t>(n) > kLimit) return true;
      out->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Starts the program found by name on the search path with the words as its arguments (no
// shell in between) and waits for it. With `capture`, its standard output and standard error
// both go into one pipe that is read to its end.
RunOutcome RunProgram(const std::vector<std::string>& words, bool capture) {
  RunOutcome outcome;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      outcome.failure = Format(msg::kHostCallFailed, "pipe", OsReason(errno));
      return outcome;
    }
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  }
  SpawnAttributes attributes;
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (capture) ::close(pipe_fds[1]);
  if (err != 0) {
    if (capture) ::close(pipe_fds[0]);
    outcome.failure = OsError("exec", words[0], err);
    return outcome;
  }
  bool too_long = false;
  if (capture) {
    too_long = ReadCapped(pipe_fds[0], &outcome.output);
    if (too_long) ::kill(pid, SIGKILL);
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.failure = Format(msg::kHostCallFailed, "wait", OsReason(errno));
      return outcome;
    }
  }
  if (too_long) {
    outcome.output.clear();
    outcome.failure = Format(msg::kOutputTooLong, words[0].c_str(), kCaptureLimitMiB);
    return outcome;
  }
  outcome.failure = StatusFailure(status);
  return outcome;
}

}  // namespace

Result ShellCommand(Interpreter& in, const Action& a, Frame&) {
  if (Sandbox()) return in.Error(a, msg::kSandboxed, msg::kPermission);
  std::vector<std::string> words = CommandWords(in, CommandText(a));
  if (words.empty() || words[0].empty()) {
    return in.Error(a, Format(msg::kCommandFailed, msg::kEmptyCommand), msg::kSys);
  }
  const bool capture = a.op == Op::ShellCapture;
  FlushOut();  // what the script printed comes before what the program prints
  RunOutcome outcome;
  {
    BlockingSection wait(in);  // the family's other tasks run while the program does
    outcome = RunProgram(words, capture);
  }
  if (!outcome.failure.empty()) {
    return in.Error(a, Format(msg::kCommandFailed, outcome.failure), msg::kSys);
  }
  if (capture) in.Save(a.target_sym, Value::FromText(std::move(outcome.output)));
  return Result::Ok;
}

}  // namespace vkr
