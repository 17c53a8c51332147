// Process-wide settings fixed at start-up: safe mode and the command line.
#pragma once
#include <string>
#include <vector>

namespace vkr {

// Safe mode is set once, before any code runs, and never cleared; it guards writing files.
void SetSafeMode();
bool SafeMode();

// Every word of the command line, the program's own path first.
void SetCommandLine(std::vector<std::string> words);
const std::vector<std::string>& CommandLine();

}  // namespace vkr
