// Facts about this build and its host.
#include "builtins/system_facts.h"

#include <cctype>

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

namespace vkr {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

#if !defined(_WIN32)
// The kernel's own names, for hosts this file does not know by name.
[[maybe_unused]] std::string Uname(bool machine) {
  struct utsname names;
  if (::uname(&names) != 0) return "unknown";
  return Lower(machine ? names.machine : names.sysname);
}
#endif

}  // namespace

const char* VelkaroVersion() { return "4.3.5"; }

std::string HostOs() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return Uname(false);
#endif
}

std::string HostArch() {
  // The family the program was built for, named as toolchains usually name them.
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(_WIN32)
  return "unknown";
#else
  std::string machine = Uname(true);
  if (machine == "x86_64") return "amd64";
  if (machine == "aarch64") return "arm64";
  return machine;
#endif
}

}  // namespace vkr
