// Console input: a line editor with history on a terminal, plain lines otherwise.
#include "console/line_reader.h"

#include <histedit.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace vkr {
namespace {

constexpr int kHistorySize = 1000;

// Multi-byte characters are edited as characters only under a UTF-8 character type.
void UseUtf8Characters() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

// The editor and its history. Ctrl-C is read as a key (the terminal's interrupt signal is off
// while a line is edited) and ends the line with the interrupted mark set.
struct LineReader::Editor {
  EditLine* el = nullptr;
  History* hist = nullptr;
  std::string prompt;
  bool interrupted = false;

  static char* Prompt(EditLine* el) {
    Editor* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    return self->prompt.data();
  }

  static unsigned char Interrupt(EditLine* el, int) {
    Editor* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    self->interrupted = true;
    return CC_NEWLINE;
  }

  bool Open() {
    el = el_init("velkaro", stdin, stdout, stderr);
    if (!el) return false;
    hist = history_init();
    HistEvent event;
    if (hist) {
      ::history(hist, &event, H_SETSIZE, kHistorySize);
      el_set(el, EL_HIST, ::history, hist);
    }
    el_set(el, EL_CLIENTDATA, this);
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_PROMPT, &Editor::Prompt);
    el_set(el, EL_SETTY, "-d", "-isig", nullptr);
    // The wide form keeps the names as given; the narrow one copies them and never frees them.
    el_wset(el, EL_ADDFN, L"vkr-interrupt", L"discard the entry", &Editor::Interrupt);
    el_set(el, EL_BIND, "^C", "vkr-interrupt", nullptr);
    return true;
  }

  ~Editor() {
    if (el) el_end(el);
    if (hist) history_end(hist);
  }

  Status Read(const std::string& text, std::string* line) {
    prompt = text;
    interrupted = false;
    int count = 0;
    const char* got = el_gets(el, &count);
    if (interrupted) {
      std::fputs("^C\n", stdout);  // the abandoned line stays visible, the next prompt below it
      std::fflush(stdout);
      return Status::kInterrupted;
    }
    if (!got || count <= 0) return Status::kEnd;
    line->assign(got, static_cast<size_t>(count));
    if (!line->empty() && line->back() == '\n') line->pop_back();
    if (!line->empty() && hist) {
      HistEvent event;
      ::history(hist, &event, H_ENTER, line->c_str());
    }
    return Status::kLine;
  }
};

LineReader::LineReader() {
  if (::isatty(STDIN_FILENO) != 1) return;
  UseUtf8Characters();
  auto editor = std::make_unique<Editor>();
  if (editor->Open()) editor_ = std::move(editor);
}

LineReader::~LineReader() = default;

// Without a terminal the bytes are read one at a time, so that nothing past the line end is
// taken from standard input: code run by the entry may read the lines that follow.
LineReader::Status LineReader::Read(const std::string& prompt, std::string* line) {
  if (editor_) return editor_->Read(prompt, line);
  line->clear();
  if (plain_ended_) return Status::kEnd;
  for (;;) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      plain_ended_ = true;
      return line->empty() ? Status::kEnd : Status::kLine;
    }
    if (c == '\n') return Status::kLine;
    line->push_back(c);
  }
}

}  // namespace vkr
