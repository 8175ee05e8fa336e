#pragma once

namespace door {

// Where a screen or command hands control when it is done.
enum class Flow { kMainMenu, kNormalExit };

}  // namespace door
