/*
 * Loads the two overlay pictures into the shared sceneOverlayPictures texture names.
 */
#include "scenes/scene_overlay_pictures.h"

#include "assets/bitmap_texture.h"

SceneOverlayPictures sceneOverlayPictures;

void loadSceneOverlayPictures() {
    sceneOverlayPictures.ripplePicture = loadBitmapTexture(196);
    sceneOverlayPictures.tubePicture = loadBitmapTexture(199);
}
