// The legibility meter: what the drawn picture shows of each subject of a framing sample,
// measured from the renderer's object-id pass (render::SceneRenderer::DrawIds) at a reduced
// resolution. Per sample one pass of the whole scene; per subject one pass of its head (or of
// the whole prop) alone, over a target three times the canvas each way so that what lies off
// screen is counted. The share seen is the pixels of the part the whole picture shows inside
// the free area over the pixels it has alone; what covers the rest is named (the figure or
// prop in front, the interface, the screen's edge). The head's height is the skull's rows
// alone; its facing, the angle between the posed head's forward and the way to the camera.
// Reads the world and never writes it.
#pragma once

#include <string>
#include <vector>

#include "app/core/framing.h"
#include "render/figure.h"
#include "render/scene_renderer.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace crossroads {

class LegibilityMeter {
 public:
  // The id pass's canvas, pixels (the 720x1280 canvas shrunk; 180x320 reads a 40-unit head
  // 10 pixels tall).
  static constexpr int kWidth = 180, kHeight = 320;

  // On the current GL context.
  LegibilityMeter(render::SceneRenderer& scene, const render::FigureLibraries& figures)
      : scene_(scene), figures_(figures) {}

  // Fills each measured subject's `seen` (FramingWatch::Measure). A failed pass leaves the
  // sample unmeasured and says why in error().
  void Measure(engine::World& world, ShotSample& sample, const std::vector<engine::SceneObject*>& objects);
  const std::string& error() const { return error_; }

 private:
  render::SceneRenderer& scene_;
  const render::FigureLibraries& figures_;
  render::SceneRenderer::IdPicture whole_, alone_;
  std::string error_;
};

}  // namespace crossroads
