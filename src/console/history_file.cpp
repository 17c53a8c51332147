// The console's history file: where it lives, reading it at start, adding each typed line.
#include "console/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vkr {
namespace {

// Lines at which a file is rewritten with only the kept ones, as a multiple of those kept.
constexpr size_t kRewriteFactor = 2;

void Rewrite(const std::string& path, const std::vector<std::string>& lines) {
  std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    if (!out) return;
  }
  ::chmod(temp.c_str(), 0600);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace

std::string HistoryPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/velkaro/history";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.velkaro_history";
  return "";
}

std::vector<std::string> HistoryFile::Load(size_t keep) {
  std::vector<std::string> lines;
  if (path_.empty()) return lines;
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  size_t read = 0;
  while (std::getline(in, line)) {
    ++read;
    if (line.empty()) continue;
    lines.push_back(std::move(line));
  }
  if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(keep));
  if (read > kRewriteFactor * keep) Rewrite(path_, lines);
  return lines;
}

void HistoryFile::Append(const std::string& line) {
  if (path_.empty() || line.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  // One write with O_APPEND: lines of consoles open at once never mix.
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text = line + '\n';
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

}  // namespace vkr
