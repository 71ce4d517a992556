// The scripted levels register under their class names; the event-list level registers itself.
#include "levels/register_levels.h"

#include "engine/content.h"  // the field codecs the schemas instantiate
#include "levels/level1.h"
#include "levels/level2.h"
#include "levels/level3.h"
#include "levels/level4.h"
#include "levels/level5.h"
#include "levels/register_level_list.h"

namespace crossroads {

void RegisterLevelsComponents() {
  engine::Registry::Instance().Register<Level1>("Level1");
  engine::Registry::Instance().Register<Level2>("Level2");
  engine::Registry::Instance().Register<Level3>("Level3");
  engine::Registry::Instance().Register<Level4>("Level4");
  engine::Registry::Instance().Register<Level5>("Level5");
  RegisterEventListLevel();
}

}  // namespace crossroads
