// LineEditor: libedit on a terminal, plain unbuffered reads elsewhere, Ctrl-C ends the read.
#include "builtins/line_editor.h"

#include <histedit.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "builtins/shared_library.h"

namespace vkr {
namespace {

// The libedit functions the editor calls. The library (and the terminal libraries under it) is
// loaded when a line is first edited on a terminal, so that scripts and pipes never map it.
struct EditApi {
  decltype(&el_init_fd) init_fd = nullptr;
  decltype(&el_end) end = nullptr;
  decltype(&el_set) set = nullptr;
  decltype(&el_wset) wset = nullptr;
  decltype(&el_get) get = nullptr;
  decltype(&el_gets) gets = nullptr;
  decltype(&el_line) line = nullptr;
  decltype(&el_insertstr) insert = nullptr;
  decltype(&::history_init) new_history = nullptr;
  decltype(&::history_end) end_history = nullptr;
  decltype(&::history) history = nullptr;
  bool usable = false;
};

EditApi LoadEdit() {
  static SharedLibrary library("libedit.so.2");
  EditApi api;
  api.usable = library.Find("el_init_fd", &api.init_fd) && library.Find("el_end", &api.end) &&
               library.Find("el_set", &api.set) && library.Find("el_wset", &api.wset) &&
               library.Find("el_get", &api.get) && library.Find("el_gets", &api.gets) &&
               library.Find("el_line", &api.line) && library.Find("el_insertstr", &api.insert) &&
               library.Find("history_init", &api.new_history) &&
               library.Find("history_end", &api.end_history) &&
               library.Find("history", &api.history);
  return api;
}

// Without the library, lines on a terminal are read plainly: the terminal's own line editing
// still works, only history is missing.
const EditApi& Edit() {
  static const EditApi api = LoadEdit();
  return api;
}

// Set by the SIGINT handler while a read waits; the reading thread checks it on EINTR.
volatile sig_atomic_t g_interrupted = 0;
pthread_t g_reader;

void OnInterrupt(int) {
  g_interrupted = 1;
  // The signal may land on another thread; the reader must see EINTR to give up its read.
  if (!pthread_equal(pthread_self(), g_reader)) pthread_kill(g_reader, SIGINT);
}

// Catches SIGINT for the length of one read, so an interrupt ends the read instead of the
// process; the earlier disposition comes back afterwards.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    g_interrupted = 0;
    g_reader = pthread_self();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked read must return with EINTR
    sigaction(SIGINT, &action, &old_);
  }
  ~InterruptCatcher() { sigaction(SIGINT, &old_, nullptr); }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  struct sigaction old_;
};

// One byte: 1 when read, 0 at end of input, -1 on an interrupt or a read error.
int ReadByte(int fd, unsigned char* byte) {
  for (;;) {
    ssize_t n = ::read(fd, byte, 1);
    if (n == 1) return 1;
    if (n == 0) return 0;
    if (errno == EINTR && !g_interrupted) continue;
    return -1;
  }
}

constexpr int kHistorySize = 1000;

// Wide characters go through the C library's multibyte conversion inside libedit, which needs a
// UTF-8 character type to carry anything beyond ASCII.
void EnsureUtf8Ctype() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  if (current && (std::strstr(current, "UTF-8") || std::strstr(current, "utf8"))) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
}

}  // namespace

LineEditor::LineEditor(std::string prompt, int in_fd, int out_fd)
    : prompt_(std::move(prompt)),
      in_fd_(in_fd),
      out_fd_(out_fd),
      interactive_(::isatty(in_fd) == 1) {}

LineEditor::~LineEditor() {
  if (el_) Edit().end(el_);
  if (history_) Edit().end_history(history_);
  if (own_in_) std::fclose(own_in_);
  if (own_out_) std::fclose(own_out_);
}

std::optional<std::string> LineEditor::ReadLine() {
  std::string line;
  if (Read(&line) != Outcome::kLine) return std::nullopt;
  return line;
}

LineEditor::Outcome LineEditor::Read(std::string* line) {
  InterruptCatcher catcher;
  line->clear();
  if (interactive_ && !el_) StartEditing();
  if (el_) return ReadEdited(line);
  if (interactive_) {  // a terminal without the library still shows the prompt
    ssize_t written = ::write(out_fd_, prompt_.data(), prompt_.size());
    (void)written;
  }
  return ReadPlain(line);
}

void LineEditor::PreloadHistory(std::vector<std::string> lines) {
  preload_ = std::move(lines);
  if (history_) {
    for (const std::string& line : preload_) AddHistory(line);
    preload_.clear();
  }
}

void LineEditor::AddHistory(std::string_view line) {
  if (line.empty() || !history_) return;
  HistEvent event;
  std::string text(line);
  Edit().history(history_, &event, H_ENTER, text.c_str());
}

// Byte by byte, so nothing past the line end is taken from a descriptor that others read too.
LineEditor::Outcome LineEditor::ReadPlain(std::string* line) {
  unsigned char byte = 0;
  for (;;) {
    int got = ReadByte(in_fd_, &byte);
    if (got < 0) return Outcome::kInterrupted;
    if (got == 0) {
      if (line->empty()) return Outcome::kEnd;
      break;
    }
    if (byte == '\n') break;
    line->push_back(static_cast<char>(byte));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return Outcome::kLine;
}

LineEditor::Outcome LineEditor::ReadEdited(std::string* line) {
  interrupted_ = false;
  int count = 0;
  const char* text = Edit().gets(el_, &count);
  if (!text || count < 0 || interrupted_ || g_interrupted) {
    // Whatever is shown next starts on a line of its own; an abandoned line stays visible.
    const bool interrupt = interrupted_ || g_interrupted;
    const char* end = interrupt ? "^C\n" : "\n";
    ssize_t written = ::write(out_fd_, end, std::strlen(end));
    (void)written;
    return interrupt ? Outcome::kInterrupted : Outcome::kEnd;
  }
  line->assign(text, static_cast<size_t>(count));
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return Outcome::kLine;
}

void LineEditor::StartEditing() {
  const EditApi& edit = Edit();
  if (!edit.usable) return;
  EnsureUtf8Ctype();
  FILE* in = in_fd_ == STDIN_FILENO ? stdin : (own_in_ = fdopen(dup(in_fd_), "r"));
  FILE* out = out_fd_ == STDOUT_FILENO ? stdout : (own_out_ = fdopen(dup(out_fd_), "w"));
  if (!in || !out) return;
  el_ = edit.init_fd("velkaro", in, out, stderr, in_fd_, out_fd_, STDERR_FILENO);
  if (!el_) return;
  history_ = edit.new_history();
  if (history_) {
    HistEvent event;
    edit.history(history_, &event, H_SETSIZE, kHistorySize);
    edit.set(el_, EL_HIST, edit.history, history_);
    for (const std::string& line : preload_) AddHistory(line);
    preload_.clear();
  }
  edit.set(el_, EL_CLIENTDATA, this);
  edit.set(el_, EL_EDITOR, "emacs");
  edit.set(el_, EL_SIGNAL, 0);
  // Ctrl-C arrives as a key while a line is edited, whoever owns the terminal.
  edit.set(el_, EL_SETTY, "-d", "-isig", nullptr);
  edit.set(el_, EL_PROMPT, &LineEditor::PromptOf);
  edit.set(el_, EL_GETCFN, &LineEditor::ReadChar);
  // Ctrl-C typed while the terminal passes it through as a key still ends the read.
  // The wide form keeps these static names; the narrow form copies them and never frees them.
  edit.wset(el_, EL_ADDFN, L"velkaro-interrupt", L"end the read", &LineEditor::Interrupt);
  edit.set(el_, EL_BIND, "^C", "velkaro-interrupt", nullptr);
  if (completer_) {
    edit.wset(el_, EL_ADDFN, L"velkaro-complete", L"complete the name", &LineEditor::Complete);
    edit.set(el_, EL_BIND, "^I", "velkaro-complete", nullptr);
  }
}

LineEditor* LineEditor::Of(EditLine* el) {
  void* data = nullptr;
  Edit().get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

char* LineEditor::PromptOf(EditLine* el) { return const_cast<char*>(Of(el)->prompt_.c_str()); }

// Reads one UTF-8 character; a malformed sequence reads as U+FFFD.
int LineEditor::ReadChar(EditLine* el, wchar_t* out) {
  const int fd = Of(el)->in_fd_;
  unsigned char byte = 0;
  int got = ReadByte(fd, &byte);
  if (got <= 0) {
    *out = L'\0';
    return got;
  }
  int more = byte < 0x80             ? 0
             : (byte & 0xE0) == 0xC0 ? 1
             : (byte & 0xF0) == 0xE0 ? 2
             : (byte & 0xF8) == 0xF0 ? 3
                                     : -1;
  if (more < 0) {
    *out = 0xFFFD;
    return 1;
  }
  uint32_t code = more == 0 ? byte : byte & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    got = ReadByte(fd, &byte);
    if (got <= 0) {
      *out = L'\0';
      return got;
    }
    if ((byte & 0xC0) != 0x80) {
      *out = 0xFFFD;
      return 1;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  *out = static_cast<wchar_t>(code);
  return 1;
}

unsigned char LineEditor::Interrupt(EditLine* el, int) {
  Of(el)->interrupted_ = true;
  return CC_EOF;
}

unsigned char LineEditor::Complete(EditLine* el, int) { return Of(el)->CompleteLine(el); }

namespace {

bool IsNameByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

std::string CommonStart(const std::vector<std::string>& names) {
  std::string common = names.front();
  for (const std::string& name : names) {
    size_t same = 0;
    while (same < common.size() && same < name.size() && common[same] == name[same]) ++same;
    common.resize(same);
  }
  // Never end inside a character: its remaining bytes differ between the names.
  const std::string& first = names.front();
  while (!common.empty() && common.size() < first.size() &&
         (static_cast<unsigned char>(first[common.size()]) & 0xC0) == 0x80) {
    common.pop_back();
  }
  return common;
}

}  // namespace

unsigned char LineEditor::CompleteLine(EditLine* el) {
  const EditApi& edit = Edit();
  const LineInfo* info = edit.line(el);
  std::string_view before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
  if (before.find_first_not_of(" \t") == std::string_view::npos) {
    edit.insert(el, "    ");  // a Tab before any word indents, as blocks are written
    return CC_REFRESH;
  }
  size_t start = before.size();
  while (start > 0 && IsNameByte(before[start - 1])) --start;
  std::string_view typed = before.substr(start);
  std::vector<std::string> names = completer_(typed);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) return CC_ERROR;
  std::string common = CommonStart(names);
  if (common.size() > typed.size()) {
    edit.insert(el, common.c_str() + typed.size());
    return CC_REFRESH;
  }
  if (names.size() == 1) return CC_REFRESH;  // already complete
  // The candidates part ways here: list them under the line, which is then drawn again.
  std::string listing = "\n";
  for (const std::string& name : names) {
    if (listing.size() > 1) listing += "  ";
    listing += name;
  }
  listing += '\n';
  ssize_t written = ::write(out_fd_, listing.data(), listing.size());
  (void)written;
  return CC_REDISPLAY;
}

}  // namespace vkr
