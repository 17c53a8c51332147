// LineEditor: reads lines with editing and history on a terminal, plainly from anything else.
#pragma once
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct editline;
struct history;

namespace vkr {

// One editor instance: its own prompt and its own history. On a terminal it edits the line with
// libedit (the common editing keys, history with the arrow keys); on a pipe or file it reads
// bytes up to the line end without showing the prompt. libedit is loaded by the first edited
// line; without it a terminal is read plainly. Not safe for use by two threads at once.
class LineEditor {
 public:
  // Reads from `in_fd` and shows the prompt and the editing on `out_fd`.
  explicit LineEditor(std::string prompt, int in_fd = 0, int out_fd = 1);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  const std::string& Prompt() const { return prompt_; }

  enum class Outcome { kLine, kInterrupted, kEnd };

  // Reads the next line into `line` without its line end. kInterrupted when Ctrl-C (or SIGINT
  // from elsewhere) ends the read; kEnd at end of input.
  Outcome Read(std::string* line);

  // The next line; nullopt at end of input or when the read is interrupted.
  std::optional<std::string> ReadLine();

  // Adds a line to this editor's history (empty lines are not kept; only edited lines have one).
  void AddHistory(std::string_view line);

  // Lines to start the history with (the oldest first), for an editor that keeps its history
  // between sessions.
  void PreloadHistory(std::vector<std::string> lines);

  // Gives the names that complete a partly typed name (the name chars before the cursor).
  using Completer = std::function<std::vector<std::string>(std::string_view start)>;
  // With a completer, Tab completes the name before the cursor as far as the candidates agree
  // and lists them when they go different ways; before the first word of a line, Tab indents
  // with four spaces. Set before the first line is read.
  void SetCompleter(Completer completer) { completer_ = std::move(completer); }

  // Whether lines are edited on a terminal.
  bool Interactive() const { return interactive_; }

 private:
  Outcome ReadPlain(std::string* line);
  Outcome ReadEdited(std::string* line);
  void StartEditing();

  static LineEditor* Of(struct editline* el);
  static char* PromptOf(struct editline* el);
  static int ReadChar(struct editline* el, wchar_t* out);
  static unsigned char Interrupt(struct editline* el, int key);
  static unsigned char Complete(struct editline* el, int key);
  unsigned char CompleteLine(struct editline* el);

  std::string prompt_;
  int in_fd_;
  int out_fd_;
  bool interactive_;
  struct editline* el_ = nullptr;
  struct history* history_ = nullptr;
  FILE* own_in_ = nullptr;  // streams opened here for descriptors other than 0 and 1
  FILE* own_out_ = nullptr;
  bool interrupted_ = false;
  std::vector<std::string> preload_;  // history lines waiting for the editor to start
  Completer completer_;
};

}  // namespace vkr
