// Server mode: run posted code in one shared interpreter and answer with its variables as JSON.
#pragma once
#include <string>

namespace vkr {

// Runs the start-up script (when `script` is not empty) into the shared interpreter, then serves
// until the listener fails. `address` is the word after "-server": "PORT" or "HOST:PORT".
// Gives the exit status.
int RunServer(const std::string& address, const std::string& script, bool show_source);

}  // namespace vkr
