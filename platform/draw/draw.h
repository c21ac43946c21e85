#pragma once
// Software drawing facility: a back-buffered drawing context per canvas with a fixed drawing
// state, and the operations the program paints with. Everything runs on the program's thread.
#include <cstdint>
#include <functional>

#include "image/picture.h"

namespace draw {

// A drawing context: an RGBA back buffer of a fixed size and its drawing state.
struct Context;

// Called by Present with the finished back buffer (width * height pixels, 0xAARRGGBB each).
using Presenter = std::function<void(const std::uint32_t* pixels, int width, int height)>;

Context* CreateContext(int width, int height, Presenter presenter);
void DestroyContext(Context* context);

// Makes the context the target of the following operations and re-applies its drawing state.
void Bind(Context* context);
// Operations on the bound context; each does nothing when no context is bound.
void SetClearColour(int red, int green, int blue);
void Clear();
// Draws frame `frame` of the picture with its reference point at (x, y) plus the origin, under
// mask blending: a pixel with alpha >= 128 replaces the canvas pixel, any other is skipped.
void DrawPicture(const image::Picture* picture, float x, float y, int frame);
// Hands the back buffer to the context's presenter at once (no wait for a vertical blank).
void Present();

// Reading back, for tests and for the canvas that shows the buffer.
const std::uint32_t* Pixels(const Context* context);
int Width(const Context* context);
int Height(const Context* context);

}  // namespace draw
