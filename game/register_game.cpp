#include "game/register_game.h"

#include "engine/content.h"  // Registry and the field codecs
#include "game/game.h"
#include "game/game_analytica.h"

namespace crossroads {

void RegisterGameComponents() {
  auto& registry = engine::Registry::Instance();
  registry.Register<Game>("Game");
  registry.Register<GameAnalytica>("GameAnalytica");
}

}  // namespace crossroads
