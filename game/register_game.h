// Registers game/'s component types (Game, GameAnalytica) with the content loader.
#pragma once

namespace crossroads {

void RegisterGameComponents();

}  // namespace crossroads
