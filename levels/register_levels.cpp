// The scripted levels register under their class names; the event-list level registers itself.
#include "levels/register_levels.h"

#include "engine/content.h"  // the field codecs the schemas instantiate
#include "levels/level1.h"
#include "levels/register_level_list.h"

namespace crossroads {

void RegisterLevelsComponents() {
  engine::Registry::Instance().Register<Level1>("Level1");
  RegisterEventListLevel();
}

}  // namespace crossroads
