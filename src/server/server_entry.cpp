// The server module's entry, called by the executable once it has loaded the module.
#include "server/server.h"
#include "server/server_module.h"

extern "C" int VelkaroServe(const char* address, const char* script, int show_source) {
  return vkr::RunServer(address, script, show_source != 0);
}
