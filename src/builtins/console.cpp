// Console and program-control built-ins: print, out, input, exit, sleep, system, env.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "builtins/catalogue.h"
#include "builtins/line_editor.h"
#include "builtins/os_error.h"
#include "builtins/system_facts.h"
#include "engine/containers.h"
#include "engine/family_turn.h"
#include "engine/interrupt.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/text_form.h"

namespace vkr {
namespace {

// Writes the arguments' texts separated by spaces; "print" called by its own name ends the line.
Result Print(Interpreter& in, const Action& a) {
  std::string text;
  for (size_t i = 0; i < a.operand_syms.size(); ++i) {
    if (i > 0) text += ' ';
    const Value* v = in.Lookup(a.operand_syms[i]);
    text += v ? Stringify(in, *v) : "Nothing";
  }
  if (a.Type == "print") text += '\n';
  Out(text);
  return Result::Ok;
}

// ---- input ----

// The editor of the input built-in: one for the process, apart from the console's own, with a
// history of its own. Tasks that ask at the same time take turns.
struct InputEditor {
  std::mutex lock;
  // The prompt and the editing show on the terminal even when standard output goes to a file.
  LineEditor editor{">> ", STDIN_FILENO,
                    ::isatty(STDOUT_FILENO) || !::isatty(STDERR_FILENO) ? STDOUT_FILENO
                                                                        : STDERR_FILENO};
};

InputEditor& TheInputEditor() {
  static auto* input = new InputEditor();  // never destroyed: a task may still be reading
  return *input;
}

Result Input(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  std::string prompt = in.NamedStr(a.operand_syms[0]);
  FlushOut();  // whatever the script printed before the question shows first
  InputEditor& input = TheInputEditor();
  std::optional<std::string> line;
  {
    BlockingSection wait(in);  // the family's other tasks run while the user types
    std::lock_guard guard(input.lock);
    input.editor.SetPrompt(std::move(prompt));
    line = input.editor.ReadLine();
    if (line) input.editor.AddHistory(*line);
  }
  if (!line) return in.Error(a, msg::kKeyboardInterrupt, msg::kInterrupt);
  in.Save(a.target_sym, Value::FromText(std::move(*line)));
  return Result::Ok;
}

// ---- exit and sleep ----

Result Exit(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 0, 1));
  if (!a.operand_syms.empty()) VKR_TRY(in.CheckDtype(a, 0, {Kind::Int}));
  int code = a.operand_syms.empty() ? 0 : static_cast<int>(in.NamedInt(a.operand_syms[0]).Low64());
  FlushOut();
  std::fflush(nullptr);
  // Other tasks may still be running: the process ends here without unwinding anything.
  ::_exit(code);
}

// Waits out a sleep while the family's other tasks run. It sleeps in short slices, so that
// Ctrl-C in the console cuts a long pause short (the run then stops at its line end).
void PauseTask(const Interpreter& in, std::chrono::milliseconds pause) {
  if (pause.count() <= 0) return;
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kSlice(50);
  constexpr auto kCentury = std::chrono::hours(24 * 365 * 100);  // the clock's range is ~290 years
  BlockingSection wait(in);
  const Clock::time_point until = Clock::now() + std::min<Clock::duration>(pause, kCentury);
  while (!InterruptRequested()) {
    const Clock::duration left = until - Clock::now();
    if (left <= Clock::duration::zero()) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kSlice));
  }
}

// Longest pause taken at once, far beyond any real use, so that no duration arithmetic
// overflows: about 300 years.
constexpr int64_t kMaxPauseMs = int64_t{1} << 53;

int64_t PauseMs(const Value& v) {
  switch (v.kind()) {
    case Kind::Byte: return int64_t{v.AsByte()} * 1000;
    case Kind::Int: {
      const Int& seconds = v.AsInt();
      if (seconds.Sign() <= 0) return 0;
      if (!seconds.FitsInt64() || seconds.Low64() > kMaxPauseMs / 1000) return kMaxPauseMs;
      return seconds.Low64() * 1000;
    }
    case Kind::Float: {
      // Seconds to whole milliseconds, cut toward zero.
      double ms = std::trunc(v.AsFloat().ToDouble() * 1000);
      if (!(ms > 0)) return 0;  // NaN too
      return ms >= static_cast<double>(kMaxPauseMs) ? kMaxPauseMs : static_cast<int64_t>(ms);
    }
    default: return 0;
  }
}

Result Sleep(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Int, Kind::Float, Kind::Byte}));
  PauseTask(in, std::chrono::milliseconds(PauseMs(in.GetAny(a.operand_syms[0]))));
  return Result::Ok;
}

// ---- system ----

// A pair from every variable name of the chain to a reference to it; the outermost binding of a
// name is the one kept.
Pair VariableReferences(Interpreter& in) {
  Pair vars = Pair::New();
  for (Interpreter* c = &in; c; c = c->Parent) {
    std::vector<std::pair<std::string, uint64_t>> names;
    c->V->ForEachName([&](Sym name, uint64_t slot) { names.emplace_back(SymName(name), slot); });
    std::sort(names.begin(), names.end());
    for (const auto& [name, slot] : names) {
      c->V->At(slot).shared = true;  // the reference can now reach the cell
      PairAppend(vars, in, Value(VkrPtr{slot, c->Id()}), Value::FromText(name));
    }
  }
  return vars;
}

// References to every func variable of the chain: each interpreter's in slot order, the
// calling interpreter's first.
List FunctionReferences(Interpreter& in) {
  List funcs;
  for (Interpreter* c = &in; c; c = c->Parent) {
    std::vector<uint64_t> slots;
    c->V->ForEachName([&](Sym, uint64_t slot) {
      if (c->V->At(slot).value.Is(Kind::Func)) slots.push_back(slot);
    });
    std::sort(slots.begin(), slots.end());
    for (uint64_t slot : slots) {
      c->V->At(slot).shared = true;
      ListAppend(funcs, in, Value(VkrPtr{slot, c->Id()}));
    }
  }
  return funcs;
}

Result System(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  const std::string key = in.NamedStr(a.operand_syms[0]);
  Value result;
  if (key == "os") {
    result = Value::FromText(HostOs());
  } else if (key == "arch") {
    result = Value::FromText(HostArch());
  } else if (key == "version") {
    result = Value::FromText(VelkaroVersion());
  } else if (key == "cwd") {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
      if (errno != ERANGE)
        return in.Error(a, Format(msg::kHostCallFailed, "getcwd", OsReason(errno)), msg::kSys);
      buffer.resize(buffer.size() * 2);
    }
    result = Value::FromText(buffer.data());
  } else if (key == "file") {
    result = Value::FromText(in.File ? *in.File : std::string());
  } else if (key == "args") {
    List args;
    for (const std::string& word : CommandLine()) ListAppend(args, in, Value::FromText(word));
    result = Value(std::move(args));
  } else if (key == "vars") {
    result = Value(VariableReferences(in));
  } else if (key == "funcs") {
    result = Value(FunctionReferences(in));
  } else {
    return Result::Ok;  // an unknown key gives Nothing
  }
  in.Save(a.target_sym, std::move(result));
  return Result::Ok;
}

// ---- env ----

// Reading and setting the environment from several tasks at once goes through this lock.
std::mutex& EnvLock() {
  static std::mutex lock;
  return lock;
}

Result Env(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  if (a.operand_syms.size() == 2) VKR_TRY(in.CheckDtype(a, 1, {Kind::Str}));
  const std::string name = in.NamedStr(a.operand_syms[0]);
  std::lock_guard guard(EnvLock());
  if (a.operand_syms.size() == 1) {
    const char* value = std::getenv(name.c_str());
    in.Save(a.target_sym, Value::FromText(value ? value : ""));
    return Result::Ok;
  }
  const std::string value = in.NamedStr(a.operand_syms[1]);
  // The C library takes a name with "=" in it, but no later reader could find it again.
  if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos) {
    return in.Error(a, Format(msg::kHostCallFailed, "setenv", OsReason(EINVAL)), msg::kSys);
  }
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    return in.Error(a, Format(msg::kHostCallFailed, "setenv", OsReason(errno)), msg::kSys);
  }
  return Result::Ok;
}

}  // namespace

void RegisterConsoleBuiltins(BuiltinRegistry& r) {
  r.Add("print", Print);
  r.Add("out", Print);
  r.Add("input", Input);
  r.Add("exit", Exit);
  r.Add("sleep", Sleep);
  r.Add("system", System);
  r.Add("env", Env);
}

}  // namespace vkr
