// Leak checking at exit (LeakSanitizer builds only). The GL and audio drivers are loaded
// and unloaded by SDL; memory they keep to the end would then be reported from an unknown
// module, which no suppression by library name can match. Marking the drivers' libraries
// resident keeps their names in the report. Elsewhere it does nothing.
#pragma once

// Call before SDL_Quit, while the drivers are still loaded.
void keepDriverLibrariesForLeakChecks();
