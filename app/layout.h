#pragma once
// Where the window and its controls are, in pixels: the one place of these figures. The start-up,
// the painting, the tests and the benchmarks take them from here.

struct LayoutRect {
  int x, y, width, height;
};

// The whole window, frame and client area together where the window manager reports a frame
// (without one, the client area alone), with the frame's top-left corner at (x, y).
inline constexpr LayoutRect kWindowRect = {40, 40, 270, 458};
// Inside the client area.
inline constexpr LayoutRect kControllerListRect = {4, 4, 120, 22};
inline constexpr LayoutRect kSetListRect = {130, 4, 120, 22};
inline constexpr LayoutRect kCanvasRect = {0, 32, 270, 400};
// The kit picture's top row on the canvas (its left edge is the canvas's), and its size: the
// drawing program draws it so, and the tests hold the embedded file to it.
inline constexpr int kKitPictureTop = 20;
inline constexpr int kKitPictureWidth = 270, kKitPictureHeight = 376;
