#pragma once
// The picture of the drum kit, carried inside the executable and painted on the canvas.
#include "image/picture.h"

// The decoded kit picture, or empty when it could not be loaded.
extern image::PictureHandle KitPicture;

// Makes the embedded picture available under the name "drums.jpg".
void RegisterKitPicture();
// Decodes "drums.jpg" into KitPicture.
void LoadKitPicture();
// Paints one frame of the canvas: white, with the kit picture from row 20.
void PaintCanvas();
