#include "DemoHandlers.h"

namespace sample {

void installDemoHandlers(Server& server) {
  installCoreHandlers(server);
}

}  // namespace sample
