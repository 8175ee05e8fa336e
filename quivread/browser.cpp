#include "quivread/browser.h"

#include "quivread/commands.h"

namespace quivread {

int Browse(const std::string&) { return kExitRefused; }

}  // namespace quivread
