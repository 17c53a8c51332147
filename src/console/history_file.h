// The console's history file: the lines typed in earlier sessions, kept between them.
#pragma once
#include <string>
#include <vector>

namespace vkr {

// Where the history lives: $XDG_STATE_HOME/velkaro/history when that variable names a
// directory path, else ~/.velkaro_history; empty when neither can be told.
std::string HistoryPath();

// One line per typed line, oldest first. Every failure to read or write is silent: a history
// that cannot be kept never stands in the console's way.
class HistoryFile {
 public:
  explicit HistoryFile(std::string path) : path_(std::move(path)) {}

  // The newest `keep` lines of the file. A file that has grown well past that is cut back to them.
  std::vector<std::string> Load(size_t keep);
  // Adds a line at the end of the file, creating the file (readable by its owner only) and its
  // directory when needed.
  void Append(const std::string& line);

 private:
  std::string path_;
};

}  // namespace vkr
