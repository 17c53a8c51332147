// Console input: the line editor with history on a terminal, plain lines otherwise.
#pragma once
#include <string>

#include "builtins/line_editor.h"
#include "console/history_file.h"

namespace vkr {

class LineReader {
 public:
  using Status = LineEditor::Outcome;

  // On a terminal, the history of earlier sessions is loaded from the history file.
  LineReader();

  // Reads one line without its line end. On a terminal the prompt is shown, the line is edited
  // and kept in the history (and in the history file), and Ctrl-C gives kInterrupted; from a pipe
  // or a file no prompt is written. End of input gives kEnd.
  Status Read(const std::string& prompt, std::string* line);

  // The names Tab completes on a terminal.
  void SetCompleter(LineEditor::Completer completer) { editor_.SetCompleter(std::move(completer)); }

  bool Interactive() const { return editor_.Interactive(); }

 private:
  LineEditor editor_;
  HistoryFile history_;
  bool plain_ended_ = false;
};

}  // namespace vkr
