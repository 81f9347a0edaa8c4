#include "platform/leak_check_support.h"

// The leak checker runs in the Linux builds only.
void keepDriverLibrariesForLeakChecks() {}
