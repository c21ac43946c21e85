// Placeholder until the kit picture lands.
#include "picture/kit_picture.h"

image::PictureHandle KitPicture;

void RegisterKitPicture() {}
void LoadKitPicture() {}
void PaintCanvas() {}
