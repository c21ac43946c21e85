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

// A new context: a width x height back buffer (its content undefined until the first clear) and
// the default drawing state: clear colour (0, 0, 0), drawing colour white, alpha 1, mask
// blending, no rotation, scale 1, origin (0, 0), the viewport the whole buffer. The presenter
// may be empty: presenting then shows nothing.
Context* CreateContext(int width, int height, Presenter presenter);
void DestroyContext(Context* context);

// Makes the context the target of the following operations and re-applies its drawing state.
void Bind(Context* context);
// Operations on the bound context; each does nothing when no context is bound. None of them
// (Present included, apart from what its presenter does) allocates memory.
// Stores the clear colour (0 to 255 each) in the context's state.
void SetClearColour(int red, int green, int blue);
// Fills the viewport with the clear colour, fully opaque.
void Clear();
// Draws frame `frame` of the picture with its reference point at (x, y) plus the origin (rounded
// to whole pixels), one canvas pixel per picture pixel, clipped to the viewport, under mask
// blending: a pixel with alpha >= 128 replaces the canvas pixel, any other is skipped.
void DrawPicture(const image::Picture* picture, float x, float y, int frame);
// Hands the back buffer to the context's presenter at once (no wait for a vertical blank).
// A frame made of exactly what the frame presented last was made of (the same clear colour, the
// same pictures at the same places, in the same order) costs nothing: clearing and drawing it
// touched no pixel, and presenting it hands nothing over; the canvas shows it already.
void Present();

// Reading back, for tests and for the canvas that shows the buffer: the pixels as the operations
// so far leave them.
const std::uint32_t* Pixels(const Context* context);
int Width(const Context* context);
int Height(const Context* context);

}  // namespace draw
