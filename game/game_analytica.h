// GameAnalytica: initialises the analytics client once per run and keeps its first instance
// across reloads of the main scene; later copies remove themselves at their creation step.
#pragma once

#include "engine/component.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class GameAnalytica : public engine::Component {
 public:
  static GameAnalytica* Instance;

  // Progression events named by the 0-based level number in decimal.
  static void StartLevel(int level);
  static void WinLevel(int level);
  static void LoseLevel(int level);

  void OnCreate() override;
  void OnRemove() override;

  static void Describe(engine::Schema<GameAnalytica>& schema);
};

}  // namespace crossroads
