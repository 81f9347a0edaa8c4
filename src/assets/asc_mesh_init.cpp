// initAscMesh lives apart from the reader: it is the one part that needs the window's entry
// points and the shell's message box, so the reader itself links (and fuzzes) alone.
#include "assets/asc_mesh.h"
#include "platform/gl_extensions.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"

void initAscMesh(AscMesh* mesh) {
    mesh->vertexCount = 0;
    mesh->faceCount = 0;
    mesh->vertices = nullptr;
    mesh->faces = nullptr;
    // The window looked the entry points up with its context; the two-unit drawing needs
    // them, so a missing one stops the show after the preparations.
    if (!glActiveTextureARBPtr || !glMultiTexCoord2fARBPtr) {
        messageBox("multitexturing non support\xc3\xa9 !", "Error", BoxIcon::Exclamation);
        postQuitRequest();
    }
}
