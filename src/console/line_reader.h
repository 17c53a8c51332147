// Console input: the line editor with history on a terminal, plain lines otherwise.
#pragma once
#include <string>

#include "builtins/line_editor.h"

namespace vkr {

class LineReader {
 public:
  using Status = LineEditor::Outcome;

  LineReader();

  // Reads one line without its line end. On a terminal the prompt is shown, the line is edited
  // and kept in the history, and Ctrl-C gives kInterrupted; from a pipe or a file no prompt is
  // written. End of input gives kEnd.
  Status Read(const std::string& prompt, std::string* line);

 private:
  LineEditor editor_;
  bool plain_ended_ = false;
};

}  // namespace vkr
