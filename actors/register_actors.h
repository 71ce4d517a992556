// Registers the actor component types (Character, PathWay, MoveObject, Bubble, Scaler,
// HandItem) with the content loader under their class names. Registering twice is harmless.
#pragma once

namespace crossroads {

void RegisterActorsComponents();

}  // namespace crossroads
