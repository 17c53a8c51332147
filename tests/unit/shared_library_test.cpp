// Libraries opened while running: functions found and callable, failures explained by name.
#include "builtins/shared_library.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

void Marker() {}

TEST(SharedLibrary, FindsCallableFunctions) {
  SharedLibrary libm("libm.so.6");
  ASSERT_TRUE(libm.Loaded()) << libm.Error();
  double (*hypot)(double, double) = nullptr;
  ASSERT_TRUE(libm.Find("hypot", &hypot)) << libm.Error();
  EXPECT_EQ(hypot(3.0, 4.0), 5.0);
}

TEST(SharedLibrary, MissingLibraryAndSymbolNameWhatIsMissing) {
  SharedLibrary none("libvelkaro-no-such-library.so.9");
  EXPECT_FALSE(none.Loaded());
  EXPECT_NE(none.Error().find("libvelkaro-no-such-library.so.9"), std::string::npos)
      << none.Error();
  void (*fn)() = &Marker;  // a failed look-up must clear it
  EXPECT_FALSE(none.Find("hypot", &fn));
  EXPECT_EQ(fn, nullptr);

  SharedLibrary libm("libm.so.6");
  ASSERT_TRUE(libm.Loaded()) << libm.Error();
  EXPECT_FALSE(libm.Find("velkaro_no_such_function", &fn));
  EXPECT_EQ(fn, nullptr);
  EXPECT_NE(libm.Error().find("velkaro_no_such_function"), std::string::npos) << libm.Error();
}

}  // namespace
}  // namespace vkr
