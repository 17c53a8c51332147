// The interactive console: read entries, run them in one interpreter, echo their results.
#pragma once

namespace vkr {

// Runs the console until its input ends; gives the exit status.
int RunConsole();

}  // namespace vkr
