/*
 * Keeps a stack of views over one packet, together with the caller's tags, and turns commands into
 * changes of the topmost view, the stack or the tags. Views store computed rows: fill builds them
 * from the packet, the date filter, the text filter and the sort order, so a change to one of
 * these needs another fill. The areas view made by the constructor stays at the bottom, which is
 * why views_.front() and views_.back() are used without a check. Toggled tags go to the state file
 * at once, while the tag file changes only in write_tags. In lists, fit reconciles bar and top
 * with the screen height after move, page and next_hit; commands that take no height leave that
 * call to the caller.
 */
#include "quivread/browser_model.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "quivread/line_speed.h"
#include "reader/search.h"
#include "reader/state_file.h"
#include "reader/tag_origin.h"
#include "reader/text.h"
#include "records/tag_record.h"

namespace quivread {

// The order of the body matters: the tag file is judged before tags_ is chosen, recount needs
// tags_, and restore_position needs the areas view already on the stack. The parameters have been
// moved from, so the body reads the members.
BrowserModel::BrowserModel(reader::Packet packet, std::filesystem::path tag_file,
                           std::filesystem::path state_file)
    : packet_(std::move(packet)), tag_file_(std::move(tag_file)), state_file_(std::move(state_file)) {
  state_key_ = reader::PacketKey(packet_.bbs_name(), packet_.written());
  origin_file_ = reader::OriginFilePath(state_file_);
  reader::TagSet on_disk;
  try {
    // A tag file that cannot be read does not stop the packet from opening: on_disk stays empty
    // and the reason becomes the message.
    on_disk = reader::ReadTagFile(tag_file_);
  } catch (const std::exception& failure) {
    message_ = failure.what();
  }
  const std::string name = tag_file_.filename().string();
  const reader::TagOrigin mine{std::string(packet_.bbs_name()), packet_.written()};
  const auto origin = reader::LoadOrigin(origin_file_, tag_file_);
  // Only tags judged to be this packet's go into written_. In the other cases it stays empty, so
  // unsaved() is true as soon as tags_ holds anything.
  switch (reader::JudgeTagFile(origin, mine, reader::FileTime(tag_file_))) {
    case reader::TagFileOwner::kThisPacket: written_ = on_disk; break;
    case reader::TagFileOwner::kOtherPacket:
      // Most likely the tags of files fetched at the last call.
      offered_ = on_disk;
      if (!offered_.empty()) {
        message_ = name + " holds " + std::to_string(offered_.size()) +
                   (offered_.size() == 1 ? " tag" : " tags") + " of another packet of this BBS; R takes them back.";
      }
      break;
    case reader::TagFileOwner::kOtherBbs:
      // This reads origin without a check, so it relies on JudgeTagFile giving kOtherBbs only when
      // an origin record was loaded.
      message_ = name + " holds " + reader::Utf8(origin->bbs_name) + "'s tags: not taken; w replaces them.";
      break;
  }
  // The tags of an earlier session win over a tag file written since.
  tags_ = reader::LoadTags(state_file_, state_key_).value_or(written_);
  line_speed_ = LoadLineSpeed(SettingsFilePath(state_file_));
  new_files_.emplace(packet_, state_file_);
  recount();
  View areas;
  fill(areas);
  views_.push_back(std::move(areas));
  restore_position();
}

namespace {

std::filesystem::path positions_file(const std::filesystem::path& state_file) {
  return state_file.parent_path() / "positions";
}

}  // namespace

// Writes three numbers under the packet's key: the areas' bar, the open area and the bar in it.
// With the areas' bar on row 4 and area 5 open at row 12 the line holds " 4 5 12"; with no area
// open the last two are 0.
void BrowserModel::save_position() {
  std::size_t areas_bar = views_.front().bar, area_bar = 0;
  std::uint16_t area = 0;
  for (const View& view : views_) {
    if (view.kind != ViewKind::kArea) continue;
    area = view.area;
    area_bar = view.bar;
  }
  try {
    reader::PutStateLine(positions_file(state_file_), state_key_,
                         " " + std::to_string(areas_bar) + " " + std::to_string(area) + " " + std::to_string(area_bar));
  } catch (const std::exception&) {
    // Only a convenience: the next start is at the top.
  }
}

// Reads back what save_position wrote, and leaves the view at the top when the line is missing or
// does not parse. Only bar is set and top stays 0, so a fit must follow before the bar is sure to
// be in the window.
void BrowserModel::restore_position() {
  const auto rest = reader::FindStateLine(positions_file(state_file_), state_key_);
  if (!rest) return;
  std::istringstream words(*rest);
  std::size_t areas_bar = 0, area_bar = 0;
  unsigned area = 0;
  if (!(words >> areas_bar >> area >> area_bar)) return;
  View& areas = views_.front();
  // The saved row may lie past the end of the list, so it is clamped; an empty list gives 0, since
  // size() - 1 would wrap.
  areas.bar = std::min(areas_bar, areas.areas.empty() ? 0 : areas.areas.size() - 1);
  // Area 0 means that no area was open. An area the packet does not have is skipped too, leaving
  // just the areas' bar restored.
  if (area == 0 || !packet_.area(area)) return;
  View next;
  next.kind = ViewKind::kArea;
  next.area = static_cast<std::uint16_t>(area);
  push(std::move(next));
  // push may reallocate views_, so the reference areas is no longer valid here and the new view is
  // fetched afresh.
  View& opened = views_.back();
  opened.bar = std::min(area_bar, opened.rows.empty() ? 0 : opened.rows.size() - 1);
}

bool BrowserModel::is_new(const reader::FileEntry& entry) const {
  const reader::Area* area = packet_.area(entry.area);
  return area && new_files_ && new_files_->is_new(*area, entry);
}

// The index counts the rows shown, not area positions, because hidden or filtered areas leave
// gaps. The current view must be the areas view and the index within its list; neither is checked.
const reader::Area& BrowserModel::area_row(std::size_t index) const {
  return *packet_.area(views_.back().areas[index]);
}

// Positions count from 1, so area 3 reads files_since_[2]. Without a date filter the area's full
// count is used.
std::uint32_t BrowserModel::files_shown(const reader::Area& area) const {
  return newer_ && area.position <= files_since_.size() ? files_since_[area.position - 1] : area.file_count;
}

// Rebuilds the rows from scratch, so neither an earlier filter nor an earlier sort leaves a trace.
// It does not touch bar or top: a caller whose list may have shrunk has to clamp the bar itself.
void BrowserModel::fill(View& view) const {
  const std::string folded = reader::FoldCase(view.filter);
  if (view.kind == ViewKind::kAreas) {
    view.areas.clear();
    for (const reader::Area& area : packet_.areas()) {
      if (hide_empty_ && files_shown(area) == 0) continue;
      if (!folded.empty() && reader::FindFolded(area.name, folded) == std::string_view::npos) continue;
      view.areas.push_back(area.position);
    }
    return;
  }
  if (view.kind == ViewKind::kFile) return;
  view.rows = rows_for(view);
  if (!folded.empty()) {
    std::erase_if(view.rows, [&](const Row& row) {
      // A tag the packet does not list has no file entry, so only its name can be matched.
      return row.record == 0 ? reader::FindFolded(row.tag.name, folded) == std::string_view::npos
                             : !reader::FileMatches(packet_, packet_.file(row.record), folded);
    });
  }
  if (view.sort == SortOrder::kPacket) return;
  // Each row's key made once: a search's hundred thousand rows sort at once.
  struct Keyed {
    std::string name;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
    Row row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(view.rows.size());
  for (Row& row : view.rows) {
    // Braced initializers run from left to right, so the name is folded before the row holding it
    // is moved away.
    Keyed k{reader::FoldCase(row.tag.name), 0, 0, std::move(row)};
    // Unlisted tags keep date 0 and size 0 and so sink to the end when sorted by date or size.
    if (k.row.record != 0) {
      const reader::FileEntry entry = packet_.file(k.row.record);
      k.date = entry.date;
      k.size = entry.size;
    }
    keyed.push_back(std::move(k));
  }
  const SortOrder order = view.sort;
  // The stable sort leaves rows with equal keys in the order rows_for gave them. The comparisons
  // must stay strict, as std::stable_sort requires; <= or >= would break it.
  std::stable_sort(keyed.begin(), keyed.end(), [order](const Keyed& a, const Keyed& b) {
    switch (order) {
      case SortOrder::kName: return a.name < b.name;
      case SortOrder::kDate: return a.date > b.date;
      default: return a.size > b.size;
    }
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) view.rows[i] = std::move(keyed[i].row);
}

// The text replaces the view's filter instead of narrowing it further, and stays with the view
// through later refills. The count in the message is taken after fill, so it covers the new rows.
void BrowserModel::set_filter(const std::string& cp437) {
  View& view = views_.back();
  if (view.kind == ViewKind::kFile) return;
  view.filter = cp437;
  fill(view);
  view.bar = 0;
  view.top = 0;
  const std::size_t count = row_count(view);
  message_ = cp437.empty() ? "Every row shown." : std::to_string(count) + (count == 1 ? " row holds \"" : " rows hold \"") +
                                                      reader::Utf8(cp437) + "\".";
}

void BrowserModel::next_sort() {
  View& view = views_.back();
  if (view.kind == ViewKind::kAreas || view.kind == ViewKind::kFile) return;
  static constexpr const char* kNames[] = {"as the packet lists them", "by name", "newest first", "largest first"};
  // Steps through the four orders and wraps: kSize is 3, and (3 + 1) % 4 is 0, kPacket. kNames is
  // indexed by the same numbers, so a new order needs a change to the enum, the names and the 4
  // together.
  view.sort = static_cast<SortOrder>((static_cast<int>(view.sort) + 1) % 4);
  fill(view);
  view.bar = 0;
  view.top = 0;
  message_ = std::string("Sorted ") + kNames[static_cast<int>(view.sort)] + ".";
}

void BrowserModel::toggle_empty_areas() {
  hide_empty_ = !hide_empty_;
  for (View& view : views_) {
    if (view.kind != ViewKind::kAreas) continue;
    fill(view);
    // The bar keeps its row number, not its area, and is only pulled in when the list gets
    // shorter: on row 9 with 6 areas left it goes to row 5.
    view.bar = std::min(view.bar, view.areas.empty() ? 0 : view.areas.size() - 1);
  }
  message_ = hide_empty_ ? "Areas without files hidden." : "Every area shown.";
}

// Rebuilds both totals from tags_, so it must run after every change to the tags. Each tag costs a
// walk through its area's records.
void BrowserModel::recount() {
  tagged_bytes_ = 0;
  area_tags_.assign(packet_.areas().size(), 0);
  for (const reader::Tag& tag : tags_.tags()) {
    const reader::Area* area = packet_.area(tag.area);
    // A tag may name an area this packet lacks; it then counts in neither total. The check also
    // guards the index into area_tags_ below.
    if (!area) continue;
    for (std::uint32_t i = 0; i < area->file_count; ++i) {
      const reader::FileEntry entry = packet_.file(area->first_record + i);
      if (entry.name != tag.name) continue;
      tagged_bytes_ += entry.size;
      ++area_tags_[tag.area - 1];
      // The first match ends the walk, so a name listed twice in an area counts once, with the
      // first entry's size.
      break;
    }
  }
}

std::uint32_t BrowserModel::tags_in_area(std::uint16_t position) const {
  return position >= 1 && position <= area_tags_.size() ? area_tags_[position - 1] : 0;
}

void BrowserModel::set_line_speed(double kbits) {
  // Set before saving, so the new speed holds for this session even if the settings file cannot be
  // written.
  line_speed_ = kbits;
  try {
    SaveLineSpeed(SettingsFilePath(state_file_), kbits);
    message_ = "Download times at " + SpeedText(kbits) + "bit/s.";
  } catch (const std::exception& failure) {
    message_ = std::string("Speed not kept: ") + failure.what();
  }
}

void BrowserModel::take_offered() {
  if (offered_.empty()) {
    message_ = "No tags of another packet to take back.";
    return;
  }
  std::size_t taken = 0;
  // Adds to the caller's present tags instead of replacing them; the message reports the sum of
  // what add returned.
  for (const reader::Tag& tag : offered_.tags()) taken += tags_.add(tag);
  // Emptied so that a second request finds nothing to take.
  offered_ = {};
  save_state();
  message_ = std::to_string(taken) + (taken == 1 ? " tag" : " tags") + " taken back.";
}

// Keeps the file name and changes only the directory. Nothing has been written there yet, so
// written_ is emptied and any tag counts as unsaved until write_tags succeeds.
void BrowserModel::set_tag_directory(const std::filesystem::path& directory) {
  tag_file_ = directory / tag_file_.filename();
  written_ = {};
}

std::size_t BrowserModel::row_count(const View& view) const {
  if (view.kind == ViewKind::kAreas) return view.areas.size();
  if (view.kind == ViewKind::kFile) {
    return 4 + packet_.file(view.record).desc_count;  // the heading lines, then the description
  }
  return view.rows.size();
}

// Both branches compute in signed long, so a step above the first row gives a negative number that
// clamps to 0 instead of wrapping.
void BrowserModel::move(long delta, std::size_t height) {
  View& view = views_.back();
  const std::size_t count = row_count(view);
  if (count == 0) return;
  if (view.kind == ViewKind::kFile) {
    // The description scrolls; the bar is its first line shown.
    const std::size_t last_top = count > height ? count - height : 0;
    const long wanted = static_cast<long>(view.top) + delta;
    view.top = static_cast<std::size_t>(std::clamp<long>(wanted, 0, static_cast<long>(last_top)));
    return;
  }
  const long wanted = static_cast<long>(view.bar) + delta;
  view.bar = static_cast<std::size_t>(std::clamp<long>(wanted, 0, static_cast<long>(count) - 1));
  fit(height);
}

// Rows differ in height, so each step measures how many fit instead of subtracting a fixed number.
// With 25 one-line rows, a height of 10, top 0 and bar 3, two pages down give top 20 and bar 23;
// fit then pulls the top back to 15 so that the window is full.
void BrowserModel::page(long pages, std::size_t height) {
  View& view = views_.back();
  if (view.kind == ViewKind::kFile) {
    move(pages * static_cast<long>(std::max<std::size_t>(height, 1)), height);
    return;
  }
  const std::size_t count = row_count(view);
  if (count == 0 || height == 0) return;
  // The window moves by the rows it showed whole, and the bar with it.
  for (long step = 0; step < std::labs(pages); ++step) {
    if (pages > 0) {
      const std::size_t shown = rows_fitting(view, view.top, height);
      view.top = std::min(view.top + shown, count - 1);
      view.bar = std::min(view.bar + shown, count - 1);
    } else {
      // Counts the rows of the window that ends just above the present top, so that paging up
      // neither skips nor repeats a row.
      const std::size_t above = view.top > 0 ? view.top - top_ending_at(view, view.top - 1, height) : 0;
      view.top -= above;
      // At the start the bar still moves a whole page, as it does at the end.
      const std::size_t shown = view.top == 0 ? std::max(above, rows_fitting(view, 0, height)) : above;
      view.bar -= std::min(view.bar, shown);
    }
  }
  fit(height);
}

// A step of the whole row count overshoots from any row, and move clamps it to the first or last
// one.
void BrowserModel::home(std::size_t height) { move(-static_cast<long>(row_count(view())), height); }
void BrowserModel::end(std::size_t height) { move(static_cast<long>(row_count(view())), height); }

// Settles the window in a fixed order: bar into the list, top up to the bar, top down until the
// bar's row shows whole, then free space at the bottom filled.
void BrowserModel::fit(std::size_t height) {
  View& view = views_.back();
  if (height == 0) return;
  const std::size_t count = row_count(view);
  if (view.kind == ViewKind::kFile) {
    view.top = std::min(view.top, count > height ? count - height : 0);
    return;
  }
  if (count == 0) return;
  view.bar = std::min(view.bar, count - 1);
  // Must come before the next test, where bar - top would wrap if the bar were above the window.
  if (view.bar < view.top) view.top = view.bar;
  if (view.bar - view.top >= rows_fitting(view, view.top, height)) view.top = top_ending_at(view, view.bar, height);
  // No window ends short of the screen while rows above could fill it.
  std::size_t used = 0, row = view.top;
  // Stops as soon as the rows overflow the height. Only when it gets past the last row with room
  // to spare can the top move up, and the bar stays visible because that window still ends at the
  // last row.
  for (; row < count && used <= height; ++row) used += row_lines(view, row, height);
  if (row == count && used <= height) view.top = std::min(view.top, top_ending_at(view, count - 1, height));
}

// Capped at the window height: a row of 30 lines counts as 20 in a window of 20, so a long
// description still fits as one row.
std::size_t BrowserModel::row_lines(const View& view, std::size_t index, std::size_t height) const {
  if (view.kind == ViewKind::kAreas || view.kind == ViewKind::kFile) return 1;
  return std::min(1 + lines_under(view, index).size(), std::max<std::size_t>(height, 1));
}

// Rows of 3, 4 and 5 lines in a height of 8 give 2, as 3 + 4 fits and 12 does not. The minimum of
// one keeps page moving and lets fit accept a bar on the top row.
std::size_t BrowserModel::rows_fitting(const View& view, std::size_t top, std::size_t height) const {
  const std::size_t count = row_count(view);
  std::size_t used = 0, rows = 0;
  while (top + rows < count) {
    used += row_lines(view, top + rows, height);
    if (used > height) break;
    ++rows;
  }
  return std::max<std::size_t>(rows, 1);
}

// Adds rows upwards from the last one while they fit. For rows of 3, 4 and 5 lines ending at index
// 2, a height of 8 gives top 2 and a height of 9 gives top 1. The last row must exist, so callers
// rule out an empty list first.
std::size_t BrowserModel::top_ending_at(const View& view, std::size_t last, std::size_t height) const {
  std::size_t top = last, used = row_lines(view, last, height);
  while (top > 0) {
    const std::size_t more = row_lines(view, top - 1, height);
    if (used + more > height) break;
    used += more;
    --top;
  }
  return top;
}

// row_lines takes a row's height from this result, so drawing and paging agree only if both use
// it. Whole descriptions take precedence over a search's matching line.
std::vector<std::uint32_t> BrowserModel::lines_under(const View& view, std::size_t index) const {
  if (view.kind == ViewKind::kAreas || view.kind == ViewKind::kFile || index >= view.rows.size()) return {};
  const Row& row = view.rows[index];
  if (row.record == 0) return {};
  const reader::FileEntry entry = packet_.file(row.record);
  std::vector<std::uint32_t> lines;
  if (whole_descriptions_) {
    for (std::uint32_t line = 1; line < entry.desc_count; ++line) lines.push_back(line);
  } else if (view.kind == ViewKind::kSearch) {
    const auto line = reader::MatchingLine(packet_, entry, reader::FoldCase(view.text));
    if (line && *line > 0) lines.push_back(*line);
  }
  return lines;
}

// Row heights change but top does not, so a fit has to follow to keep the bar's row whole.
void BrowserModel::toggle_whole_descriptions() {
  whole_descriptions_ = !whole_descriptions_;
  message_ = whole_descriptions_ ? "Descriptions shown whole." : "First description lines only.";
}

Row BrowserModel::row_of(std::uint32_t record) const {
  const reader::FileEntry entry = packet_.file(record);
  return {record, {entry.area, std::string(entry.name)}};
}

std::vector<Row> BrowserModel::rows_for(const View& view) const {
  reader::FileList list;
  switch (view.kind) {
    case ViewKind::kArea:
      list = reader::ListFiles(packet_, view.area, newer_);
      break;
    case ViewKind::kSearch:
      list = reader::SearchFiles(packet_, view.text);
      if (view.area != 0) {
        std::erase_if(list, [&](std::uint32_t record) { return packet_.file(record).area != view.area; });
      }
      if (newer_) {
        // Files of the date itself stay; only earlier ones go.
        std::erase_if(list, [&](std::uint32_t record) { return packet_.file(record).date < *newer_; });
      }
      break;
    case ViewKind::kNewer:
      list = reader::ListFiles(packet_, 0, newer_);
      break;
    case ViewKind::kTags: {
      std::vector<Row> rows;
      // Tags are listed whatever the date filter says, and one not found in the packet keeps
      // record 0, which enter and the matching code test for.
      for (const reader::Tag& tag : tags_.tags()) {
        Row row{0, tag};
        if (const reader::Area* area = packet_.area(tag.area)) {
          for (std::uint32_t i = 0; i < area->file_count; ++i) {
            if (packet_.file(area->first_record + i).name == tag.name) row.record = area->first_record + i;
          }
        }
        rows.push_back(row);
      }
      return rows;
    }
    default:
      return {};
  }
  std::vector<Row> rows;
  rows.reserve(list.size());
  for (const std::uint32_t record : list) rows.push_back(row_of(record));
  return rows;
}

// Adding to views_ may reallocate it, so references to views taken before this call must not be
// used after it.
void BrowserModel::push(View view) {
  fill(view);
  views_.push_back(std::move(view));
}

// Opens an area from the areas, or a description from a file list. An empty list, a description
// and a tag without a record open nothing.
void BrowserModel::enter() {
  const View& view = views_.back();
  if (view.kind == ViewKind::kAreas) {
    if (view.bar >= view.areas.size()) return;
    View next;
    next.kind = ViewKind::kArea;
    next.area = view.areas[view.bar];
    push(std::move(next));
  } else if (view.kind != ViewKind::kFile && view.bar < view.rows.size() && view.rows[view.bar].record != 0) {
    View next;
    next.kind = ViewKind::kFile;
    next.record = view.rows[view.bar].record;
    push(std::move(next));
  }
}

bool BrowserModel::back() {
  if (views_.size() == 1) return false;
  views_.pop_back();
  return true;
}

// A tags view is not refilled here, so a file just untagged stays listed and can be tagged again
// from the same row.
void BrowserModel::toggle_tag() {
  const View& view = views_.back();
  Row row;
  if (view.kind == ViewKind::kFile) {
    row = row_of(view.record);
  } else if (view.kind != ViewKind::kAreas && view.bar < view.rows.size()) {
    row = view.rows[view.bar];
  } else {
    return;
  }
  // Checked before the toggle, so a name too long for the tag file's field never enters tags_ by
  // this way.
  if (row.tag.name.size() > records::kTagNameField) {
    message_ = "A name this long cannot go into a tag file.";
    return;
  }
  tags_.toggle(row.tag);
  save_state();
}

// Call it after each change to tags_. If saving fails the tags still hold in memory and only the
// message tells of it; written_ is left alone, as the tag file has not changed.
void BrowserModel::save_state() {
  recount();
  try {
    reader::SaveTags(state_file_, state_key_, tags_);
  } catch (const std::exception& failure) {
    message_ = std::string("Tags not kept: ") + failure.what();
  }
}

// Walks down from the top view and looks through descriptions: a file opened from area 5 gives 5.
// A search view passes on its own area, so a repeated search stays in the same one.
std::uint16_t BrowserModel::search_area() const {
  for (auto view = views_.rbegin(); view != views_.rend(); ++view) {
    if (view->kind == ViewKind::kArea) return view->area;
    if (view->kind == ViewKind::kSearch) return view->area;
    if (view->kind != ViewKind::kFile) return 0;
  }
  return 0;
}

void BrowserModel::search(const std::string& cp437, std::uint16_t area) {
  if (cp437.empty()) return;
  // Kept apart from the view's text, so next_hit still works after the search view has been
  // closed.
  last_search_ = reader::FoldCase(cp437);
  // One search view at a time: a new search takes the last one's place.
  const auto old = std::find_if(views_.begin(), views_.end(),
                                [](const View& view) { return view.kind == ViewKind::kSearch; });
  // Views opened on top of the old search go with it: areas, search, file becomes areas and the
  // new search.
  if (old != views_.end()) views_.erase(old, views_.end());
  View next;
  next.kind = ViewKind::kSearch;
  next.text = cp437;
  next.area = area;
  push(std::move(next));
  const std::size_t hits = views_.back().rows.size();
  message_ = std::to_string(hits) + (hits == 1 ? " file holds \"" : " files hold \"") +
             reader::Utf8(cp437) + "\".";
}

void BrowserModel::next_hit(std::size_t height, bool backwards) {
  if (last_search_.empty()) {
    message_ = "Search first (/).";
    return;
  }
  View& view = views_.back();
  const std::size_t count = row_count(view);
  auto hit = [&](std::size_t index) {
    if (view.kind == ViewKind::kAreas) {
      // An area counts as a hit when any of its files matches, including files older than the date
      // filter.
      const reader::Area& area = *packet_.area(view.areas[index]);
      for (std::uint32_t i = 0; i < area.file_count; ++i) {
        if (reader::FileMatches(packet_, packet_.file(area.first_record + i), last_search_)) return true;
      }
      return false;
    }
    const Row& row = view.rows[index];
    return row.record != 0 && reader::FileMatches(packet_, packet_.file(row.record), last_search_);
  };
  if (view.kind == ViewKind::kFile || count == 0) return;
  for (std::size_t step = 1; step <= count; ++step) {
    // Wraps round and tries the bar's own row last. With 5 rows and the bar on 1 the order is 2,
    // 3, 4, 0, 1, or backwards 0, 4, 3, 2, 1.
    const std::size_t index = backwards ? (view.bar + count - step % count) % count : (view.bar + step) % count;
    if (hit(index)) {
      view.bar = index;
      fit(height);
      message_.clear();
      return;
    }
  }
  message_ = "No further hit.";
}

// The counts per area must be ready before the views are refilled, because fill asks files_shown
// when empty areas are hidden. Without a date the zeros stay unused, as files_shown tests newer_
// first.
void BrowserModel::set_newer(std::optional<std::uint16_t> date) {
  newer_ = date;
  files_since_.assign(packet_.areas().size(), 0);
  if (date) {
    for (const reader::Area& area : packet_.areas()) {
      files_since_[area.position - 1] = static_cast<std::uint32_t>(reader::ListFiles(packet_, area.position, date).size());
    }
  }
  // Views further down are refilled as well, since back shows them again without a fill.
  for (View& view : views_) {
    fill(view);
    const std::size_t count = row_count(view);
    if (view.kind != ViewKind::kFile) view.bar = std::min(view.bar, count == 0 ? 0 : count - 1);
  }
  // From the areas a date opens a list of its own; elsewhere the views on the stack are just
  // refilled.
  if (date && views_.back().kind == ViewKind::kAreas) {
    View next;
    next.kind = ViewKind::kNewer;
    push(std::move(next));
  }
}

void BrowserModel::show_tags() {
  const std::size_t count = tags_.size();
  // The count covers all tags, but the bytes and the time only those whose files the packet lists.
  message_ = std::to_string(count) + (count == 1 ? " file, " : " files, ") + std::to_string(tagged_bytes_) +
             " bytes: about " + DownloadTime(tagged_bytes_, line_speed_) + " at " + SpeedText(line_speed_) +
             "bit/s (s sets the speed).";
  if (views_.back().kind == ViewKind::kTags) return;
  View next;
  next.kind = ViewKind::kTags;
  push(std::move(next));
}

// written_ is updated only once the file is written, so after a failure unsaved() still compares
// with the earlier contents and offered_ can still be taken.
bool BrowserModel::write_tags() {
  try {
    reader::WriteTagFile(tag_file_, tags_);
  } catch (const std::exception& failure) {
    message_ = failure.what();
    return false;
  }
  written_ = tags_;
  offered_ = {};
  try {
    reader::SaveOrigin(origin_file_, tag_file_, {std::string(packet_.bbs_name()), packet_.written()});
  } catch (const std::exception&) {
    // Without the record the file's time still tells it from an older one.
  }
  message_ = tags_.empty() ? "No tags: " + tag_file_.string() + " removed."
                           : "Wrote " + tag_file_.string() + " (" + std::to_string(tags_.size()) +
                                 (tags_.size() == 1 ? " file)." : " files).");
  return true;
}

}  // namespace quivread
