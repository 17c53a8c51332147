// The server program: started by "velkaro -server" in its place, it serves until the listener
// fails. Its arguments are the launch velkaro worked out from its own command line.
#include <cstdio>

#include "builtins/catalogue.h"
#include "concurrency/tasks.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"
#include "server/server.h"
#include "server/server_program.h"

int main(int argc, char** argv) {
  vkr::RegisterLibrary();
  vkr::ServerLaunch launch;
  if (!vkr::ReadServerLaunch(argc, argv, &launch)) {
    std::fprintf(stderr, "velkaro-server: start server mode with \"velkaro -server\"\n");
    return 2;
  }
  vkr::SetCommandLine(launch.words);
  if (launch.safe) vkr::SetSafeMode();
  int status = vkr::RunOnScriptStack(
      [&launch] { return vkr::RunServer(launch.address, launch.script, launch.show_source); });
  vkr::EndProgram(status);
}
