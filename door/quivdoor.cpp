/*
 * Defines a function that ignores both its arguments and returns 0.
 */
#include "door/quivdoor.h"

namespace door {

int QUIVDOOR(int, const char* const*) { return 0; }

}  // namespace door
