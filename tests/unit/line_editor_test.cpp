// The line editor: plain lines from a pipe, edited lines with history on a pseudo-terminal.
#include "builtins/line_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace vkr {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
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
  int side() const { return slave_; }

  // Reads the line while the test types: the keys go in once the prompt shows, that is once the
  // editor has put the terminal in its editing mode (keys typed earlier meet the terminal's own
  // line handling). Gives the line and everything the editor showed.
  std::pair<std::optional<std::string>, std::string> Read(LineEditor& editor,
                                                          const std::string& keys) {
    auto line = std::async(std::launch::async, [&] { return editor.ReadLine(); });
    std::string shown = ShownUntil(editor.Prompt());
    EXPECT_NE(shown.find(editor.Prompt()), std::string::npos) << shown;
    EXPECT_TRUE(InEditingMode()) << "the terminal never left its line mode";
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // A read that never ends is a failure, not a hung test: line ends are typed until it ends.
    if (line.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read did not end after the keys " << keys;
      while (line.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        EXPECT_EQ(::write(master_, "\n", 1), 1);
      }
    }
    std::optional<std::string> got = line.get();
    return {got, shown + ShownUntil("")};
  }

  // Waits (at most 5 s) until the editor has put the terminal in its key-by-key mode, with the
  // interrupt key passed through as a key.
  bool InEditingMode() {
    for (int waited = 0; waited < 5000; waited += 10) {
      termios mode;
      if (::tcgetattr(slave_, &mode) == 0 && !(mode.c_lflag & (ICANON | ISIG))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  // What the editor shows, until the text appears (at most 5 s) or, for "", until it is quiet.
  std::string ShownUntil(const std::string& text) {
    std::string shown;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    for (int waited = 0; waited < 5000; waited += 50) {
      if (!text.empty() && shown.find(text) != std::string::npos) break;
      if (::poll(&p, 1, 50) <= 0) {
        if (text.empty()) break;
        continue;
      }
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    return shown;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST(LineEditor, EditsOnATerminalWithPromptAndHistory) {
  Terminal tty;
  LineEditor editor("name? ", tty.side(), tty.side());
  ASSERT_TRUE(editor.Interactive());
  EXPECT_EQ(tty.Read(editor, "h\xC3\xA9llo\n").first, "h\xC3\xA9llo");  // UTF-8 whole
  editor.AddHistory("h\xC3\xA9llo");
  editor.SetPrompt("again? ");
  EXPECT_EQ(tty.Read(editor,
                     "abc\x7f\x7f"
                     "x\n")
                .first,
            "ax");  // two backspaces
  // The up arrow recalls the history entry, which is then edited.
  EXPECT_EQ(tty.Read(editor, "\x1b[A!\n").first, "h\xC3\xA9llo!");
}

TEST(LineEditor, InterruptAndEndOfInputEndTheRead) {
  Terminal tty;
  LineEditor editor("> ", tty.side(), tty.side());
  auto [interrupted, shown] = tty.Read(editor, "partial\x03");  // Ctrl-C
  EXPECT_EQ(interrupted, std::nullopt);
  EXPECT_NE(shown.find("partial^C"), std::string::npos) << shown;
  EXPECT_EQ(tty.Read(editor, "\x04").first, std::nullopt);  // Ctrl-D on an empty line
  EXPECT_EQ(tty.Read(editor, "still works\n").first, "still works");
}

}  // namespace
}  // namespace vkr
