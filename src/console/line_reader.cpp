// Console input: the line editor with history on a terminal, plain lines otherwise.
#include "console/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace vkr {

namespace {
constexpr size_t kHistoryLines = 1000;
}  // namespace

// Lines read from a pipe or a file are kept nowhere: only what a person typed is history.
LineReader::LineReader()
    : editor_("", STDIN_FILENO, STDOUT_FILENO),
      history_(editor_.Interactive() ? HistoryPath() : std::string()) {
  if (editor_.Interactive()) editor_.PreloadHistory(history_.Load(kHistoryLines));
}

// Without a terminal the bytes are read one at a time, so that nothing past the line end is
// taken from standard input: code run by the entry may read the lines that follow. An interrupt
// there ends the console as it would any program reading a pipe.
LineReader::Status LineReader::Read(const std::string& prompt, std::string* line) {
  if (editor_.Interactive()) {
    editor_.SetPrompt(prompt);
    Status status = editor_.Read(line);
    if (status == Status::kLine) {
      editor_.AddHistory(*line);
      history_.Append(*line);
    }
    return status;
  }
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
