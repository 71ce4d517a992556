// Registers levels/'s component types (the scripted levels and the event-list level) with the
// content loader.
#pragma once

namespace crossroads {

void RegisterLevelsComponents();

}  // namespace crossroads
