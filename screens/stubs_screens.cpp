// Stand-ins until the screens land; delete this file when they do.
#include "screens/area_selection.h"
#include "screens/help_screen.h"
#include "screens/main_menu.h"

namespace screens {
std::string MainMenu(door::DoorState&) { return "Q"; }
door::Flow ShowHelpScreen(door::DoorState&) { return door::Flow::kMainMenu; }
door::Flow SelectAreas(door::DoorState&) { return door::Flow::kMainMenu; }
}  // namespace screens
