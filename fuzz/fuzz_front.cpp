// Fuzz target for the front end alone: any bytes compiled into nodes and every action written in
// its text form, which is thousands of times faster than running them and reaches deeper into
// line joining, tokenizing and translation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "front/compile.h"

namespace {
volatile size_t listed;  // keeps the text forms from being optimised away
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vkr::Compiled compiled =
      vkr::GetCode(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t total = 0;
  for (const auto& [name, node] : compiled.nodes) {
    for (const vkr::Action& action : *node) total += action.String().size();
  }
  listed = total;
  return 0;
}
