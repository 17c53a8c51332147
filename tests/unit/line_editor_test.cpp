// The line editor: plain lines from a pipe, edited lines with history on a pseudo-terminal.
#include "builtins/line_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace vkr {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Write(const std::string& text) { ASSERT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void CloseWriter() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  int reader() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(LineEditor, PlainLinesFromAPipe) {
  Pipe pipe;
  pipe.Write("first\nsecond\r\n\nlast without end");
  pipe.CloseWriter();
  LineEditor editor("? ", pipe.reader());
  EXPECT_FALSE(editor.Interactive());
  EXPECT_EQ(editor.ReadLine(), "first");
  EXPECT_EQ(editor.ReadLine(), "second");
  EXPECT_EQ(editor.ReadLine(), "");
  EXPECT_EQ(editor.ReadLine(), "last without end");
  EXPECT_EQ(editor.ReadLine(), std::nullopt);
}

TEST(LineEditor, PlainReadingTakesNothingPastTheLineEnd) {
  Pipe pipe;
  pipe.Write("one\ntwo\n");
  {
    LineEditor editor("", pipe.reader());
    EXPECT_EQ(editor.ReadLine(), "one");
  }
  char rest[8] = {0};
  EXPECT_EQ(::read(pipe.reader(), rest, sizeof rest), 4);
  EXPECT_STREQ(rest, "two\n");
}

// A pseudo-terminal: the editor works on the terminal side, the test types on the other.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
  }
  ~Terminal() {
    ::close(slave_);
    ::close(master_);
  }
  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Everything the editor has shown so far.
  std::string Screen() {
    std::string shown;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    return shown;
  }
  int side() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(LineEditor, EditsOnATerminalWithPromptAndHistory) {
  Terminal tty;
  LineEditor editor("name? ", tty.side(), tty.side());
  ASSERT_TRUE(editor.Interactive());
  tty.Type("h\xC3\xA9llo\n");  // UTF-8 passes through whole
  EXPECT_EQ(editor.ReadLine(), "h\xC3\xA9llo");
  EXPECT_NE(tty.Screen().find("name? "), std::string::npos);
  editor.AddHistory("h\xC3\xA9llo");
  editor.SetPrompt("again? ");
  tty.Type("abc\x7f\x7f" "x\n");  // two backspaces
  EXPECT_EQ(editor.ReadLine(), "ax");
  EXPECT_NE(tty.Screen().find("again? "), std::string::npos);
  tty.Type("\x1b[A!\n");  // up arrow recalls the history entry
  EXPECT_EQ(editor.ReadLine(), "h\xC3\xA9llo!");
}

TEST(LineEditor, InterruptAndEndOfInputEndTheRead) {
  Terminal tty;
  LineEditor editor("> ", tty.side(), tty.side());
  tty.Type("partial\x03");  // Ctrl-C
  EXPECT_EQ(editor.ReadLine(), std::nullopt);
  tty.Type("\x04");  // Ctrl-D on an empty line
  EXPECT_EQ(editor.ReadLine(), std::nullopt);
  tty.Type("still works\n");
  EXPECT_EQ(editor.ReadLine(), "still works");
}

}  // namespace
}  // namespace vkr
