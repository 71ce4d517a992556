// Registers the event-list level's component types (Level, LevelLink) with the content loader.
#pragma once

namespace crossroads {

void RegisterEventListLevel();

}  // namespace crossroads
