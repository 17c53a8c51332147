// Tests of the sandbox (host-touching built-ins refused) and of the line budget that ends runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/interpreter.h"
#include "engine/settings.h"
#include "stack_thread.h"

namespace vkr {
namespace {

// Both settings are process-wide: each test turns them on for its own runs only.
struct SandboxOn {
  SandboxOn() { SetSandbox(true); }
  ~SandboxOn() { SetSandbox(false); }
};
struct BudgetOf {
  explicit BudgetOf(uint64_t lines) { SetLineBudget(lines); }
  ~BudgetOf() { SetLineBudget(0); }
};

std::shared_ptr<Interpreter> RunScript(const std::string& script, Result* result = nullptr) {
  std::string root;
  auto in = Interpreter::NewInterpreter(script, "test.vkr", &root);
  in->Nothing(Intern("Nothing"));
  Result r = in->Run(root);
  if (result) *result = r;
  return in;
}

TEST(Sandbox, HostTouchingCallsReportInsteadOfActing) {
  const std::string file = "sandbox_test_" + std::to_string(::getpid()) + ".txt";
  const std::string lines[] = {
      "!write \"" + file + "\", \"x\"",
      "!mkdir \"" + file + "\"",
      "x = !read \"/etc/hostname\"",
      "x = !stats \"/\"",
      "x = !isdir \"/\"",
      "!remove \"" + file + "\"",
      "!source \"/dev/null\"",
      "x = !glob \"*\"",
      "!chdir \"/\"",
      "x = !env \"PATH\"",
      "!exit 3",
      "!sleep 100",
      "x = !input \"? \"",
      "x = !rget \"http://127.0.0.1:9/\"",
      "x = !rpost \"http://127.0.0.1:9/\", {}",
      "$touch " + file,
      "x = $$echo hi",
  };
  SandboxOn sandbox;
  for (const std::string& line : lines) {
    auto in = RunScript("error bad, d:\n    " + line + "\nm = d'\"message\"\nt = d'\"type\"\n");
    EXPECT_TRUE(in->NamedBool(Intern("bad"))) << line;
    EXPECT_EQ(in->NamedStr(Intern("m")), "cannot reach the host when in sandbox mode!") << line;
    EXPECT_EQ(in->NamedStr(Intern("t")), "permission") << line;
  }
  EXPECT_NE(::access(file.c_str(), F_OK), 0) << "the sandbox let a file be made";
  // What stays inside the run still works.
  auto in = RunScript("n = !len \"abc\"\nr = !runf \"2 + 3\"\nos = !system \"os\"\n");
  EXPECT_EQ(in->NamedInt(Intern("n")).Small(), 3);
  EXPECT_EQ(in->NamedInt(Intern("r")).Small(), 5);
  EXPECT_FALSE(in->NamedStr(Intern("os")).empty());
}

TEST(Sandbox, SpansAreCappedLower) {
  SandboxOn sandbox;
  auto in = RunScript("error bad, d:\n    x = !range 2000000\nm = d'\"message\"\n");
  EXPECT_EQ(in->NamedStr(Intern("m")), "span too long: 2000000 elements");
}

// Scripts that never end on their own: the budget ends each of them without a report, before
// the line after the endless part.
TEST(LineBudget, EndsEndlessRuns) {
  const char* scripts[] = {
      "while true:\n    x = 1\nafter = 1\n",
      // every line of the loop sits in a nested block
      "while true:\n    while true:\n        if true:\n            x = 1\nafter = 1\n",
      "repeat 1000000000000:\n    x = 1\nafter = 1\n",
      "for (!range 1000000) -> i:\n    for (!range 1000000) -> j:\n        x = 1\nafter = 1\n",
      // calls that never reach a line end of their own, exponentially many of them
      "func f n:\n    return (!f n + 1) + (!f n + 1)\nx = !f 0\nafter = 1\n",
      "func g n:\n    if n < 2:\n        return n\n    return (!g n - 1) + (!g n - 2)\nx = !g "
      "90\nafter = 1\n",
      "error:\n    while true:\n        x = 1\nafter = 1\n",
  };
  for (const char* script : scripts) {
    BudgetOf budget(2000);
    // On a script-sized stack: the recursive scripts nest up to 2000 calls before the budget
    // ends them, more than a test thread's stack holds in a sanitizer build.
    testing::RunOnStack(size_t{256} << 20, [&] {
      Result result = Result::Failed;
      auto in = RunScript(script, &result);
      EXPECT_FALSE(Failed(result)) << script;
      EXPECT_FALSE(in->Declared(Intern("after"))) << script;
    });
  }
  // Without a budget the same kind of script runs to its end.
  auto in = RunScript("repeat 3000:\n    x = 1\nafter = 1\n");
  EXPECT_TRUE(in->Declared(Intern("after")));
}

}  // namespace
}  // namespace vkr
