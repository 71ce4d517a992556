#include "levels/register_level_list.h"

#include "engine/content.h"  // Registry and the field codecs
#include "levels/level.h"

namespace crossroads {

void RegisterEventListLevel() {
  auto& registry = engine::Registry::Instance();
  registry.Register<Level>("Level");
  registry.Register<LevelLink>("LevelLink");
}

}  // namespace crossroads
