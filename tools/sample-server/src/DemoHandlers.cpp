/*
 * Installs the six demo handler sets in a fixed order; community comes after core, so its handlers
 * replace core's fixed answers.
 */
#include "DemoHandlers.h"

namespace sample {

void installDemoHandlers(Server& server) {
  installCoreHandlers(server);
  installShellHandlers(server);
  installExamHandlers(server);
  installStudyHandlers(server);
  installCommunityHandlers(server);
  installPictureHandlers(server);
}

}  // namespace sample
