#pragma once
// What each key does in each view, in one table: the keys follow the habits
// of less, mutt and the offline readers (arrows and j/k, PgUp/PgDn and
// Ctrl-B/Ctrl-F, Home/End and g/G, Left/h back and Right/l open, q back a
// level and Q quit). The help screen and the key bar are made from it.

#include <string>
#include <vector>

#include "quivread/browser_model.h"
#include "quivread/keys.h"

namespace quivread {

enum class Action {
  kNone, kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kOpen, kBack, kQuit,
  kTag, kTagAndDown, kSearch, kNextHit, kPreviousHit, kDate, kTags, kWrite,
  kTakeOffered, kSpeed, kSort, kFilter, kEmptyAreas, kWholeDescriptions,
  kHelp, kRedraw, kSuspend,
};

Action ActionFor(ViewKind view, const Key& key);

// The help screen's lines for a view: every key it takes, with what it does.
std::vector<std::string> HelpLines(ViewKind view);
// The key bar of a view, at most `width` columns: the keys a caller needs
// most, as many as fit, "?" for the rest first.
std::string KeyBar(ViewKind view, std::size_t width);

}  // namespace quivread
