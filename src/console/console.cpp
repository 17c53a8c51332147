// The interactive console: reads entries, runs them in one interpreter and echoes their results.
#include "console/console.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "concurrency/family_lock.h"
#include "console/line_reader.h"
#include "engine/collector.h"
#include "engine/interpreter.h"
#include "engine/output.h"
#include "front/symbols.h"
#include "value/text_form.h"

namespace vkr {
namespace {

// Calls bind looser than operators, so each system fact is fetched in its own group.
constexpr std::string_view kBanner =
    R"(!print "[Velkaro v" + (!system "version") + " on " + (!system "os") + "]")";
constexpr const char* kPrompt = "?>>";
constexpr const char* kMorePrompt = " >>";

// Texts that open a block (or, for "else", continue one): a line holding any of them, anywhere,
// waits for indented lines.
constexpr std::array<std::string_view, 9> kBlockWords = {
    "if ", "while ", "pool ", "else", "set ", "for ", "func ", "process ", "repeat "};

// Calls whose result is not echoed: they print, or they load code.
bool IsQuietType(const std::string& type) {
  return type == "print" || type == "out" || type == "source" || type == "library";
}

// The bracket and quote counts of the entry read so far.
struct EntryCounts {
  long square_open = 0, paren_open = 0, brace_open = 0;
  long square_close = 0, paren_close = 0, brace_close = 0;
  long quotes = 0;

  void Add(std::string_view line) {
    for (char c : line) {
      switch (c) {
        case '[': ++square_open; break;
        case '(': ++paren_open; break;
        case '{': ++brace_open; break;
        case ']': ++square_close; break;
        case ')': ++paren_close; break;
        case '}': ++brace_close; break;
        case '"': ++quotes; break;
        default: break;
      }
    }
  }

  bool Open() const {
    return square_open != square_close || paren_open != paren_close ||
           brace_open != brace_close || quotes % 2 != 0;
  }
};

bool HasBlockWord(std::string_view line) {
  for (std::string_view word : kBlockWords) {
    if (line.find(word) != std::string_view::npos) return true;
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

// Compiles one entry into the interpreter, runs its root node and echoes its last action's
// result. The "GC" that closes the entry is held back while it runs, so the temporary holding
// a bare expression's value is still there to echo; the collection before the next read takes
// its place.
void RunEntry(Interpreter& in, const std::string& entry) {
  FamilyTurn turn(in);  // processes of earlier entries may still run: the echo reads the store
  std::string root = in.Compile(entry);
  NodePtr node = in.Code->Find(root);
  if (!node || node->empty()) return;
  auto trimmed = std::make_shared<Node>(node->begin(), node->end() - 1);
  in.Code->Put(root, trimmed);
  bool ok = !Failed(in.Run(root));
  if (trimmed->empty()) return;
  const Action& last = trimmed->back();
  if (ok && !IsQuietType(last.Type)) Echo(in, last.target);
  in.Code->Put(root, node);
}

enum class Entry { kReady, kDiscarded, kEnd };

// Reads one entry: the first line, then more lines while a block word, an open bracket or an
// open quote asks for them. A continuation ends at the first line that does not begin with a
// space once brackets and quotes are closed; that line is dropped.
Entry ReadEntry(LineReader& reader, std::string* entry) {
  std::string line;
  switch (reader.Read(kPrompt, &line)) {
    case LineReader::Status::kEnd: return Entry::kEnd;
    case LineReader::Status::kInterrupted: return Entry::kDiscarded;
    case LineReader::Status::kLine: break;
  }
  *entry = line;
  EntryCounts counts;
  counts.Add(line);
  if (!HasBlockWord(line) && !counts.Open()) return Entry::kReady;
  for (;;) {
    FlushOut();
    switch (reader.Read(kMorePrompt, &line)) {
      case LineReader::Status::kEnd: return Entry::kEnd;
      case LineReader::Status::kInterrupted: return Entry::kDiscarded;
      case LineReader::Status::kLine: break;
    }
    if (!(line.starts_with(' ') || counts.Open())) return Entry::kReady;
    *entry += '\n';
    *entry += line;
    counts.Add(line);
  }
}

}  // namespace

int RunConsole() {
  LineReader reader;
  std::string root;
  auto in = Interpreter::NewInterpreter(kBanner, ".", &root);
  in->Nothing(Intern("Nothing"));
  (void)in->Run(root);
  for (;;) {
    {
      FamilyTurn turn(*in);
      GCE(*in);
    }
    FlushOut();
    std::string entry;
    Entry got = ReadEntry(reader, &entry);
    if (got == Entry::kEnd) break;  // the editor has ended the terminal's line
    if (got == Entry::kReady) RunEntry(*in, entry);
  }
  FlushOut();
  return 0;
}

}  // namespace vkr
