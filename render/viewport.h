// Where the portrait canvas sits in a window of any size. A window taller than the reference
// (9:16) is filled to its edges by a canvas as wide as the reference and taller (the rule is
// engine::CanvasOf's); a wider one shows the reference canvas scaled to its height, centred,
// with bars at the sides. The 3D view uses the same rectangle, so what the camera frames is
// what a phone shows.
#pragma once

#include <algorithm>

#include "engine/math.h"
#include "engine/screen.h"

namespace render {

struct Viewport {
  int x = 0, y = 0;           // bottom-left of the canvas in window pixels (GL, y up)
  int width = 1, height = 1;  // its size in pixels
  int windowWidth = 1, windowHeight = 1;
  engine::Vec2 canvas{720.0f, 1280.0f};     // the canvas shown, canvas units
  engine::Vec2 reference{720.0f, 1280.0f};  // the reference resolution it grows from
  float scale = 1.0f;                       // pixels per canvas unit

  static Viewport Fit(int windowWidth, int windowHeight, engine::Vec2 reference = {720.0f, 1280.0f}) {
    Viewport v;
    v.windowWidth = std::max(windowWidth, 1);
    v.windowHeight = std::max(windowHeight, 1);
    v.reference = reference;
    const engine::Vec2 canvas = engine::CanvasOf(reference, {v.windowWidth, v.windowHeight}).size;
    v.canvas = canvas;
    v.scale =
        std::min(static_cast<float>(v.windowWidth) / canvas.x, static_cast<float>(v.windowHeight) / canvas.y);
    v.width = std::max(1, static_cast<int>(canvas.x * v.scale + 0.5f));
    v.height = std::max(1, static_cast<int>(canvas.y * v.scale + 0.5f));
    v.x = (v.windowWidth - v.width) / 2;
    v.y = (v.windowHeight - v.height) / 2;
    return v;
  }

  // Canvas point (y up) of a window pixel given with y down, as mouse and touch report it.
  engine::Vec2 CanvasPoint(float windowX, float windowYDown) const {
    const float glY = static_cast<float>(windowHeight) - windowYDown;
    return {(windowX - static_cast<float>(x)) / scale, (glY - static_cast<float>(y)) / scale};
  }
  // Window pixel (y down) of a canvas point; the inverse of CanvasPoint.
  engine::Vec2 WindowPoint(engine::Vec2 canvasPoint) const {
    const float glY = static_cast<float>(y) + canvasPoint.y * scale;
    return {static_cast<float>(x) + canvasPoint.x * scale, static_cast<float>(windowHeight) - glY};
  }
  // How many times the reference's height the canvas is: the camera widens its vertical field
  // of view by it (engine::Camera::FieldOfViewFor).
  float tallness() const { return canvas.y / reference.y; }
  bool CoversWindow() const { return x == 0 && y == 0 && width == windowWidth && height == windowHeight; }
  bool Contains(engine::Vec2 canvasPoint) const {
    return canvasPoint.x >= 0.0f && canvasPoint.y >= 0.0f && canvasPoint.x <= canvas.x &&
           canvasPoint.y <= canvas.y;
  }
};

}  // namespace render
