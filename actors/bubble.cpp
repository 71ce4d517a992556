// Bubble: faces the main camera every frame step; the removal delay runs in scaled time, so a
// bubble shown just before a fade stays until time runs again.
#include "actors/bubble.h"

#include "engine/camera.h"
#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/world.h"
#include "game/game.h"

namespace crossroads {

void Bubble::OnFirstFrame() {
  engine::Camera* camera = world().MainCamera();
  mainCam = camera ? &camera->object() : nullptr;
  if (!camera) engine::Log::Warning("actors", object().Path() + ": no main camera to face");
  if (autoDestroy) object().Destroy(timeDestroy);
  if (untilAnswer && Game::Instance) answersAtFirstFrame_ = Game::Instance->answersTaken();
}

void Bubble::OnFrame() {
  if (answersAtFirstFrame_ >= 0 && Game::Instance && Game::Instance->answersTaken() != answersAtFirstFrame_) {
    answersAtFirstFrame_ = -1;
    object().Destroy();
    return;
  }
  if (engine::SceneObject* cam = mainCam.get()) object().LookAt(cam->position());
}

void Bubble::Describe(engine::Schema<Bubble>& s) {
  s.Field("autoDestroy", &Bubble::autoDestroy)
      .Field("timeDestroy", &Bubble::timeDestroy)
      .Field("untilAnswer", &Bubble::untilAnswer);
}

}  // namespace crossroads
