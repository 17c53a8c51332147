// Console input: a line editor with history on a terminal, plain lines otherwise.
#pragma once
#include <memory>
#include <string>

namespace vkr {

class LineReader {
 public:
  enum class Status { kLine, kInterrupted, kEnd };

  // Uses the line editor when standard input is a terminal.
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads one line without its line end. On a terminal the prompt is shown and Ctrl-C gives
  // kInterrupted; from a pipe or a file no prompt is written. End of input gives kEnd.
  Status Read(const std::string& prompt, std::string* line);

  bool interactive() const { return editor_ != nullptr; }

 private:
  struct Editor;
  std::unique_ptr<Editor> editor_;
  bool plain_ended_ = false;
};

}  // namespace vkr
