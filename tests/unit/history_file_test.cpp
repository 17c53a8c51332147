// The console's history file: where it lives, what a start reads back, and writing that fails.
#include "console/history_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vkr {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh, empty directory under /tmp from mkdtemp, and TearDown deletes it with
// everything in it, so no test sees files left by another.
class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array and
    // not a string literal; if it fails, the ASSERT ends SetUp and dir_ stays empty.
    char pattern[] = "/tmp/vkr-history-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads in binary so newline bytes compare exactly; a file that cannot be opened yields an empty
  // string.
  std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

// Sets an environment variable for the scope of a test, or unsets it (nullptr).
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv runs, because the pointer getenv returns may
  // no longer be valid once the variable changes.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old, had_ = true;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name passed in must outlive the object; string literals do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Each row gives XDG_STATE_HOME, HOME and the expected path: an absolute state directory wins
// ("/s" gives "/s/velkaro/history"), else HOME gives "/h/.velkaro_history", and with neither the
// path is empty.
TEST_F(HistoryFileTest, PathFromTheEnvironment) {
  const struct {
    const char* state;
    const char* home;
    const char* path;
  } cases[] = {
      {"/s", "/h", "/s/velkaro/history"},
      {nullptr, "/h", "/h/.velkaro_history"},
      {"", "/h", "/h/.velkaro_history"},          // empty: not set
      {"relative", "/h", "/h/.velkaro_history"},  // only an absolute path counts
      {nullptr, nullptr, ""},
  };
  // Both guards are destroyed at the end of each iteration, home first and then state, so each row
  // starts from the real environment.
  for (const auto& c : cases) {
    ScopedEnv state("XDG_STATE_HOME", c.state);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(HistoryPath(), c.path) << (c.state ? c.state : "(unset)");
  }
}

// Neither "state" nor "velkaro" exists under dir_ yet, so Append has to create the parent
// directories itself.
TEST_F(HistoryFileTest, AppendedLinesComeBackOldestFirst) {
  std::string path = dir_ + "/state/velkaro/history";
  HistoryFile file(path);
  EXPECT_TRUE(file.Load(10).empty());  // no file yet
  file.Append("x = 1");
  file.Append("");  // an empty line is no history
  file.Append("!print \"é\"");
  EXPECT_EQ(Contents(path), "x = 1\n!print \"é\"\n");
  // A new HistoryFile on the same path shows that Load reads the lines back from disk, not from
  // the object that wrote them.
  EXPECT_EQ(HistoryFile(path).Load(10), (std::vector<std::string>{"x = 1", "!print \"é\""}));
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the permission bits are compared; 0600 means read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each "line N\n" is 7 bytes; 5 lines are under 2 × 3, so the file stays at 35 bytes, while 7
// lines reach that bound and the file is rewritten with just the newest 3.
TEST_F(HistoryFileTest, LoadKeepsTheNewestAndCutsALongFileBack) {
  std::string path = dir_ + "/history";
  HistoryFile file(path);
  for (int i = 0; i < 5; ++i) file.Append("line " + std::to_string(i));
  EXPECT_EQ(file.Load(3), (std::vector<std::string>{"line 2", "line 3", "line 4"}));
  EXPECT_EQ(Contents(path).size(), 5 * 7u);  // under twice the kept lines: left as it is
  file.Append("line 5");
  file.Append("line 6");
  EXPECT_EQ(file.Load(3), (std::vector<std::string>{"line 4", "line 5", "line 6"}));
  EXPECT_EQ(Contents(path), "line 4\nline 5\nline 6\n");
}

// A regular file sits where a directory must be created, so writing fails; Append must return
// quietly and Load gives nothing. An empty path, which HistoryPath returns when no variable is
// set, behaves the same.
TEST_F(HistoryFileTest, AFileThatCannotBeWrittenIsNoFailure) {
  std::ofstream(dir_ + "/blocked") << "a file where a directory should be";
  HistoryFile file(dir_ + "/blocked/velkaro/history");
  file.Append("x = 1");
  EXPECT_TRUE(file.Load(10).empty());
  HistoryFile nowhere("");
  nowhere.Append("x = 1");
  EXPECT_TRUE(nowhere.Load(10).empty());
}

}  // namespace
}  // namespace vkr
