/*
 * Builds the viewer's info string and draws it over a translucent black box in the picture's
 * top-left corner, as textured quads cut from the font atlas. The atlas texture is uploaded on the
 * first draw and reused after that. Drawing happens between beginWindowOverlay and
 * endWindowOverlay, in window pixels with y growing upwards.
 */
#include "app/info_line.h"

#include "app/info_font.h"
#include "direction/timeline_description.h"

#include "platform/gl_api.h"

#include <algorithm>
#include <cstdio>

namespace {

GLuint atlasTexture = 0; // made on first use in the window's context, kept for the run

void makeAtlasTexture() {
    // Saves the client pixel-store state and resets the unpack settings, so the atlas's tightly
    // packed one-byte rows upload unchanged whatever the caller left set.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glGenTextures(1, &atlasTexture);
    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kInfoFontAtlasWidth, kInfoFontAtlasHeight, 0,
                 GL_ALPHA, GL_UNSIGNED_BYTE, kInfoFontAtlas);
    glPopClientAttrib();
}

} // namespace

std::string infoLineText(float musicSeconds, float framesPerSecond, bool paused) {
    char fps[16];
    if (framesPerSecond < 0.0f)
        std::snprintf(fps, sizeof fps, "--");
    else
        std::snprintf(fps, sizeof fps, "%.1f", static_cast<double>(framesPerSecond));
    char text[192];
    std::snprintf(text, sizeof text, "%.2f s  %s  %s fps%s", static_cast<double>(musicSeconds),
                  describeTimelineAt(musicSeconds).c_str(), fps, paused ? "  paused" : "");
    return text;
}

int infoLineScale(int pictureHeight) {
    // Example: 959 pixels gives 0 + 1 = 1, 960 gives 2 and 1920 gives 3; max keeps zero or
    // negative heights at 1.
    return std::max(1, pictureHeight / 960 + 1);
}

void drawInfoLine(const std::string& text, const PictureRect& picture, int windowWidth,
                  int windowHeight) {
    if (text.empty() || windowWidth <= 0 || windowHeight <= 0)
        return;
    beginWindowOverlay(windowWidth, windowHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const int s = infoLineScale(picture.height);
    const int cw = kInfoFontCellWidth * s;
    const int ch = kInfoFontCellHeight * s;
    const int pad = 3 * s;
    const int left = picture.x + 4 * s + pad;
    // Example at scale 1: the box is 16 + 6 pixels tall and its top edge sits 4 pixels below the
    // picture's top; `top` is the text's upper edge, and glyphs reach down to top - ch.
    const int top = picture.y + picture.height - 4 * s - pad; // window y grows upwards
    const int width = static_cast<int>(text.size()) * cw;

    // The box keeps the letters readable over any picture.
    glDisable(GL_TEXTURE_2D);
    glColor4ub(0, 0, 0, 160);
    glRecti(left - pad, top - ch - pad, left + width + pad, top + pad);

    if (!atlasTexture)
        makeAtlasTexture();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glColor4ub(255, 236, 180, 255);
    constexpr float du = 1.0f / kInfoFontColumns;
    // du is one of 16 columns; dv is one cell's share of the atlas height, 16 / 96, since 95
    // characters fill 6 rows.
    constexpr float dv = static_cast<float>(kInfoFontCellHeight) / kInfoFontAtlasHeight;
    glBegin(GL_QUADS);
    for (size_t i = 0; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        // Spaces draw nothing; their advance still comes from i in the x position.
        if (c == ' ')
            continue;
        if (c < kInfoFontFirstChar || c >= kInfoFontFirstChar + kInfoFontCharCount)
            c = '?';
        const int cell = c - kInfoFontFirstChar;
        const float u = static_cast<float>(cell % kInfoFontColumns) * du;
        const float v = static_cast<float>(cell / kInfoFontColumns) * dv; // atlas top row at v 0
        const int x = left + static_cast<int>(i) * cw;
        // Window y grows upwards while atlas v 0 is the top row, so the lower window corners take
        // v + dv.
        glTexCoord2f(u, v + dv);
        glVertex2i(x, top - ch);
        glTexCoord2f(u + du, v + dv);
        glVertex2i(x + cw, top - ch);
        glTexCoord2f(u + du, v);
        glVertex2i(x + cw, top);
        glTexCoord2f(u, v);
        glVertex2i(x, top);
    }
    glEnd();
    endWindowOverlay();
}
