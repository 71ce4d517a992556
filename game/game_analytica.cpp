#include "game/game_analytica.h"

#include <string>

#include "engine/content.h"  // the field codecs for Describe
#include "engine/world.h"

namespace crossroads {

GameAnalytica* GameAnalytica::Instance = nullptr;

namespace {
void Send(engine::ProgressionStatus status, int level) {
  engine::World::Current().analytics().SendProgression(status, std::to_string(level));
}
}  // namespace

void GameAnalytica::StartLevel(int level) { Send(engine::ProgressionStatus::start, level); }
void GameAnalytica::WinLevel(int level) { Send(engine::ProgressionStatus::complete, level); }
void GameAnalytica::LoseLevel(int level) { Send(engine::ProgressionStatus::fail, level); }

void GameAnalytica::OnCreate() {
  if (Instance == nullptr) {
    Instance = this;
    // Only roots survive a reload; the component sits somewhere in the main scene.
    if (object().parent()) object().SetParent(nullptr, true);
    object().KeepAcrossReloads();
    world().analytics().Initialize();
    return;
  }
  // A copy made by a later load of the main scene.
  object().Destroy();
}

void GameAnalytica::OnRemove() {
  if (Instance == this) Instance = nullptr;
}

void GameAnalytica::Describe(engine::Schema<GameAnalytica>&) {}

}  // namespace crossroads
