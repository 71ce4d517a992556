// The screen the interface canvases and the camera fill, as the frontend tells it (its pixel
// size and safe area), and the one rule that turns it into a canvas: as wide as the canvas's
// reference resolution and as tall as the screen's shape makes it at that width, never shorter
// than the reference. A tall phone (9:19.5, 9:21) gets a canvas 720 units wide and taller than
// 1280, filled to the screen's edges; a screen wider than 9:16 shows the reference canvas
// whole, with bars at its sides. Canvas units keep their size at every shape, so widget sizes,
// fonts and the trace's tap points mean the same everywhere.
#pragma once

#include <algorithm>

#include "engine/math.h"

namespace engine {

struct Screen {
  int width = 0, height = 0;  // pixels; 0: not told, the reference canvas itself
  // Pixels at the top and the bottom that a notch, a status bar or a home indicator covers.
  float safeTop = 0.0f, safeBottom = 0.0f;
};

// A canvas as a screen shows it, in canvas units: its size and the insets of its safe area.
struct CanvasArea {
  Vec2 size{720.0f, 1280.0f};
  float safeTop = 0.0f, safeBottom = 0.0f;
  // How many times the reference's height the canvas is (1 at 9:16 and wider).
  float tallness = 1.0f;
};

inline CanvasArea CanvasOf(Vec2 reference, const Screen& screen) {
  CanvasArea area;
  area.size = reference;
  if (screen.width <= 0 || screen.height <= 0 || reference.x <= 0.0f || reference.y <= 0.0f) return area;
  const float width = static_cast<float>(screen.width), height = static_cast<float>(screen.height);
  area.size.y = std::max(reference.y, reference.x * height / width);
  area.tallness = area.size.y / reference.y;
  // The canvas covers the screen's whole height at every shape, so a pixel inset is one of the
  // canvas; an inset beyond a third of the screen is a bad report, not a notch.
  const float unitsPerPixel = area.size.y / height;
  const float most = area.size.y / 3.0f;
  area.safeTop = std::clamp(screen.safeTop * unitsPerPixel, 0.0f, most);
  area.safeBottom = std::clamp(screen.safeBottom * unitsPerPixel, 0.0f, most);
  return area;
}

}  // namespace engine
