// The interactive console: reads entries, runs them in one interpreter and echoes their results.
#include "console/console.h"

#include <signal.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/symbols.h"
#include "concurrency/tasks.h"
#include "console/line_reader.h"
#include "engine/collector.h"
#include "engine/family_turn.h"
#include "engine/interpreter.h"
#include "engine/interrupt.h"
#include "engine/output.h"
#include "engine/text_form.h"
#include "front/bracket_counts.h"

namespace vkr {
namespace {

// Calls bind looser than operators, so each system fact is fetched in its own group.
constexpr std::string_view kBanner =
    R"(!print "[Velkaro v" + (!system "version") + " on " + (!system "os") + "]")";
constexpr const char* kPrompt = "?>>";
constexpr const char* kMorePrompt = " >>";

// Texts that open a block (or, for "else", continue one): a line holding any of them, anywhere,
// waits for indented lines. error and switch blocks may have nothing before their ":".
constexpr std::array<std::string_view, 13> kBlockWords = {"if ",     "while ", "pool ",  "else",
                                                          "set ",    "for ",   "func ",  "process ",
                                                          "repeat ", "error ", "error:", "switch ",
                                                          "switch:"};

// Words that carry on the statement above them when they begin a line: the else of an if or
// while, the cases of a switch.
constexpr std::array<std::string_view, 2> kCarryOnWords = {"else", "case"};

// How long an interrupted entry waits for its processes to reach a line end and stop.
constexpr auto kProcessStopWait = std::chrono::seconds(1);

// Calls whose result is not echoed: they print, or they load code.
bool IsQuietType(const std::string& type) {
  return type == "print" || type == "out" || type == "source" || type == "library";
}

bool HasBlockWord(std::string_view line) {
  for (std::string_view word : kBlockWords) {
    if (line.find(word) != std::string_view::npos) return true;
  }
  return false;
}

bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Whether the line, after its blanks, begins with one of the carry-on words as a word of its
// own ("else:", "case 2:", not "elsewhere = 1").
bool CarriesOn(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  std::string_view rest = line.substr(start);
  for (std::string_view word : kCarryOnWords) {
    if (rest.starts_with(word) && (rest.size() == word.size() || !IsNameChar(rest[word.size()]))) {
      return true;
    }
  }
  return false;
}

// Writes the value of an entry's result the way the console shows it.
void Echo(const Interpreter& in, Sym target) {
  const Value* found = in.Lookup(target);
  Value value = found ? *found : Value(Noth{});
  switch (value.kind()) {
    case Kind::Noth: Out("Nothing\n"); break;
    case Kind::Int: Out(IntText(value.AsInt()) + "\n"); break;
    case Kind::Float: Out(FloatText(value.AsFloat()) + "\n"); break;
    case Kind::Str: Out("\"" + value.AsStr() + "\"\n"); break;
    case Kind::Arr: Out(ArrayString(value.AsArr())); break;
    case Kind::List: Out(ListString(value.AsList(), in) + "\n"); break;
    case Kind::Pair: Out(PairString(value.AsPair(), in) + "\n"); break;
    case Kind::Bool: Out(value.AsBool() ? "true\n" : "false\n"); break;
    case Kind::Byte: Out("b." + std::to_string(value.AsByte()) + "\n"); break;
    case Kind::Func: Out("func." + (value.AsFunc() ? value.AsFunc()->Name : "") + "\n"); break;
    case Kind::Id: break;
    case Kind::Span: Out(StringSpan(in, value.AsSpan()) + "\n"); break;
  }
}

// Ctrl-C while an entry runs asks the run to stop at its next line end (see RunEntry). Held for
// the console's whole life on a terminal, where a read handles Ctrl-C itself; from a pipe only
// while an entry runs, so that an interrupt at a read ends the console as it ends any program.
// A console started with interrupts ignored (in the background) leaves them ignored.
class InterruptHandler {
 public:
  InterruptHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = [](int) { RequestInterrupt(); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the code that runs goes on to its line end undisturbed
    sigaction(SIGINT, &action, &old_);
    if (old_.sa_handler == SIG_IGN) sigaction(SIGINT, &old_, nullptr);
  }
  ~InterruptHandler() { sigaction(SIGINT, &old_, nullptr); }
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct sigaction old_;
};

// Processes still running when an entry is interrupted stop at their next line end, as the
// request stands until they do (or, for one blocked in a long wait, until a second has passed).
void AwaitStoppedProcesses() {
  auto until = std::chrono::steady_clock::now() + kProcessStopWait;
  while (LiveTasks() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Compiles one entry into the interpreter, runs its root node and echoes its last action's
// result. The "GC" that closes the entry is held back while it runs, so the temporary holding
// a bare expression's value is still there to echo; the collection before the next read takes
// its place. Gives whether an interrupt stopped the entry.
bool RunEntry(Interpreter& in, const std::string& entry) {
  FamilyTurn turn(in);  // processes of earlier entries may still run: the echo reads the store
  ClearInterrupt();     // a Ctrl-C typed before the entry began is no request to stop it
  std::string root = in.Compile(entry);
  NodePtr node = in.Code->Find(root);
  if (!node || node->empty()) return false;
  NodePtr trimmed = in.Code->PutWithoutClosingCollection(root, *node);
  bool ok = !Failed(in.Run(root));
  const Action& last = trimmed->empty() ? node->back() : trimmed->back();
  const bool interrupted = InterruptRequested();
  // Stopped where no line end followed (a pause cut short on the entry's last line): the
  // report is made here, for that line.
  if (interrupted && ok) (void)in.Error(last, msg::kKeyboardInterrupt, msg::kInterrupt);
  in.Code->Put(root, node);
  if (ok && !interrupted && !trimmed->empty() && !IsQuietType(last.Type)) Echo(in, last.target_sym);
  return interrupted;
}

// What ReadEntry gives.
enum class Entry { kReady, kDiscarded, kEnd };

class Console {
 public:
  Console() {
    std::string root;
    in_ = Interpreter::NewInterpreter(kBanner, ".", &root);
    in_->Nothing(Intern("Nothing"));
    (void)in_->Run(root);
    reader_.SetCompleter([this](std::string_view start) { return NamesStartingWith(start); });
    ReportInterruptsOnThisThread();
  }

  int Loop() {
    std::optional<InterruptHandler> for_life;
    if (reader_.Interactive()) for_life.emplace();
    for (;;) {
      {
        FamilyTurn turn(*in_);
        GCE(*in_);
      }
      FlushOut();
      std::string entry;
      Entry got = ReadEntry(&entry);
      if (got == Entry::kDiscarded) continue;
      if (got == Entry::kReady || (got == Entry::kEnd && !entry.empty())) Run(entry);
      if (ended_) break;  // the editor has ended the terminal's line
    }
    FlushOut();
    return 0;
  }

 private:
  void Run(const std::string& entry) {
    std::optional<InterruptHandler> while_running;
    if (!reader_.Interactive()) while_running.emplace();
    if (RunEntry(*in_, entry)) AwaitStoppedProcesses();
    ClearInterrupt();
  }

  // Reads one line at the prompt; a line left over from the last entry comes first.
  LineReader::Status ReadLine(const char* prompt, std::string* line) {
    if (carried_) {
      *line = std::move(*carried_);
      carried_.reset();
      return LineReader::Status::kLine;
    }
    FlushOut();
    return reader_.Read(prompt, line);
  }

  // Reads one entry: the first line, then more lines while a block word, an open bracket or an
  // open quote asks for them. A continuation goes on while lines begin with a blank or with a
  // carry-on word, or brackets or quotes are open; the line that ends it begins the next entry.
  // At the end of input a pending entry runs when its brackets and quotes are closed: kEnd with
  // a non-empty entry, and ended_ set.
  Entry ReadEntry(std::string* entry) {
    std::string line;
    switch (ReadLine(kPrompt, &line)) {
      case LineReader::Status::kEnd: ended_ = true; return Entry::kEnd;
      case LineReader::Status::kInterrupted: return Entry::kDiscarded;
      case LineReader::Status::kLine: break;
    }
    *entry = line;
    BracketCounts counts;  // of the entry read so far
    counts.Add(line);
    if (!HasBlockWord(line) && !counts.Unbalanced()) return Entry::kReady;
    for (;;) {
      switch (ReadLine(kMorePrompt, &line)) {
        case LineReader::Status::kEnd:
          ended_ = true;
          if (counts.Unbalanced()) entry->clear();  // an unclosed bracket or quote: nothing to run
          return Entry::kEnd;
        case LineReader::Status::kInterrupted: return Entry::kDiscarded;
        case LineReader::Status::kLine: break;
      }
      if (!(line.starts_with(' ') || counts.Unbalanced() || CarriesOn(line))) {
        if (!line.empty()) carried_ = std::move(line);
        return Entry::kReady;
      }
      *entry += '\n';
      *entry += line;
      counts.Add(line);
    }
  }

  // The session's names that begin with the text: built-ins, variables and functions (names of
  // the engine's own, which begin with "_", are left out).
  std::vector<std::string> NamesStartingWith(std::string_view start) {
    std::vector<std::string> names;
    FamilyTurn turn(*in_);  // a process may be changing the store
    in_->V->ForEachName([&](Sym sym, uint64_t) {
      const std::string& name = SymName(sym);
      if (!name.starts_with('_') && name.starts_with(start)) names.push_back(name);
    });
    return names;
  }

  LineReader reader_;
  std::shared_ptr<Interpreter> in_;
  std::optional<std::string> carried_;
  bool ended_ = false;
};

}  // namespace

int RunConsole() {
  Console console;
  return console.Loop();
}

}  // namespace vkr
