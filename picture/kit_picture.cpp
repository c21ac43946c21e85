#include "picture/kit_picture.h"

#include "app/controls.h"
#include "app/layout.h"
#include "draw/draw.h"
#include "gui/gui.h"
#include "image/image.h"
#include "picture/embedded_kit.h"

image::PictureHandle KitPicture;

void RegisterKitPicture() {
  // A second registration would be refused and leave the first in force; either way the name
  // now serves the embedded bytes.
  image::RegisterEmbedded("drums.jpg", DrumsJpg, DrumsJpgLength);
}

void LoadKitPicture() { KitPicture = image::LoadPicture("drums.jpg"); }

void PaintCanvas() {
  draw::Bind(gui::DrawingContext(Canvas));
  draw::SetClearColour(255, 255, 255);
  draw::Clear();
  if (KitPicture) draw::DrawPicture(KitPicture.get(), 0.0f, static_cast<float>(kKitPictureTop), 0);
  draw::Present();
}
