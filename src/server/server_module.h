// Server mode lives in a module of its own, loaded only by "-server": the HTTP server library and
// the TLS and compression libraries under it would otherwise be mapped at every start.
#pragma once
#include <string>
#include <vector>

// The module's one entry: runs server mode as RunServer does and gives the exit status. It uses
// the interpreter inside the executable, which exports its symbols for that.
extern "C" int VelkaroServe(const char* address, const char* script, int show_source);

namespace vkr {

// The places the module is looked for, in order: beside the executable in `exe_dir` (the build
// tree), in the library folder of the installation the executable sits in, and in the library
// folder it was built to be installed to.
std::vector<std::string> ServerModulePaths(const std::string& exe_dir);

// Loads the module from the first of ServerModulePaths that exists and runs server mode in it.
// When it can't be loaded, says why on standard error and gives 1.
int RunServerModule(const std::string& exe_dir, const std::string& address,
                    const std::string& script, bool show_source);

}  // namespace vkr
