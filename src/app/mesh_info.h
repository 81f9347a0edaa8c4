// zavudoze --mesh-info FILE [--png OUT.png]: reads an ASC or 3DS mesh file with the show's
// readers and prints what they read, with the readers' own messages and exit codes; with a
// PNG path it also renders the mesh, lit, off screen (the artist's preview).
#pragma once

#include <string>

// Exit status: 0, the readers' codes (1 or 2 for ASC, 200 for a cut-off 3DS camera), 66
// when the file cannot be opened, 3 when the preview cannot be rendered or written.
int runMeshInfo(const std::string& file, const std::string& pngOut);
