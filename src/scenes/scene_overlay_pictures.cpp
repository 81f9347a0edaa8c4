#include "scenes/scene_overlay_pictures.h"

#include "assets/bitmap_texture.h"
#include "scenes/ripple_sheets/ripple_sheets_scene.h"
#include "scenes/winding_tube/winding_tube_scene.h"

void loadSceneOverlayPictures() {
    rippleScene.ripplePicture = loadBitmapTexture(196);
    tubeScene.tubePicture = loadBitmapTexture(199);
}
