// Registers ui/'s component types with the content loader.
#pragma once

namespace crossroads {

void RegisterUiComponents();

}  // namespace crossroads
