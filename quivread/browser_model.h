#pragma once
// What the full-screen reader shows, without the screen: a stack of views
// (areas, an area's files, search hits, files since a date, the tags, one
// file's description), the bar in each, the tags and whether the tag file
// holds them. The keys act on this; drawing only reads it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reader/new_files.h"
#include "reader/packet.h"
#include "reader/tag_file.h"

namespace quivread {

enum class ViewKind { kAreas, kArea, kSearch, kNewer, kTags, kFile };

// A file list's order: as the packet lists them, by name, newest first,
// largest first.
enum class SortOrder { kPacket, kName, kDate, kSize };

struct Row {
  std::uint32_t record = 0;  // FILES.DAT record; 0 for a tag the packet does not list
  reader::Tag tag;
};

struct View {
  ViewKind kind = ViewKind::kAreas;
  std::uint16_t area = 0;      // kArea; kSearch: the area searched, 0 = all
  std::string text;            // kSearch: the text (CP437)
  std::uint32_t record = 0;    // kFile
  std::vector<Row> rows;       // the file lists
  std::vector<std::uint16_t> areas;  // kAreas: the positions shown
  std::string filter;          // CP437: only rows that hold it
  SortOrder sort = SortOrder::kPacket;
  std::size_t bar = 0;         // the row under the bar (kFile: the first line shown)
  std::size_t top = 0;         // the first row shown
};

// A row of a file list may take several screen lines: its description's
// further lines under it, or the line where a search found its text.

class BrowserModel {
 public:
  BrowserModel(reader::Packet packet, std::filesystem::path tag_file,
               std::filesystem::path state_file);

  const reader::Packet& packet() const { return packet_; }
  const View& view() const { return views_.back(); }
  std::size_t depth() const { return views_.size(); }
  std::size_t row_count(const View& view) const;
  const reader::TagSet& tags() const { return tags_; }
  bool unsaved() const { return tags_ != written_; }
  const std::filesystem::path& tag_file() const { return tag_file_; }
  const std::optional<std::uint16_t>& newer() const { return newer_; }
  const std::string& message() const { return message_; }
  // Packet text shown as ASCII: the terminal's locale is not UTF-8.
  bool ascii_text() const { return ascii_text_; }
  void set_ascii_text(bool ascii) { ascii_text_ = ascii; }
  void set_message(std::string message) { message_ = std::move(message); }

  // Moves the bar by `delta` rows (clamped), keeping its row whole inside a
  // window of `height` screen lines.
  void move(long delta, std::size_t height);
  // A whole page: the window and the bar move together, as in a pager.
  void page(long pages, std::size_t height);
  void home(std::size_t height);
  void end(std::size_t height);
  void fit(std::size_t height);  // after a resize

  void enter();
  bool back();  // false at the areas
  // Space: the file under the bar (or the file shown).
  void toggle_tag();
  // The search's area: the one shown or opened from, 0 at the areas.
  std::uint16_t search_area() const;
  // "" searches nothing. The hits of `area` (0: every area) become a view,
  // in place of the last search's.
  void search(const std::string& cp437, std::uint16_t area = 0);
  // Moves the bar to the next row (an area: the next area) that holds the
  // last search's text; `backwards` to the one before.
  void next_hit(std::size_t height, bool backwards = false);
  void set_newer(std::optional<std::uint16_t> date);
  void show_tags();
  // False (with the reason as message) when the file cannot be written.
  bool write_tags();
  // The tag file goes to `directory` from now on (the packet's may be
  // read-only).
  void set_tag_directory(const std::filesystem::path& directory);
  // The tags of the tag file that another packet of this BBS left beside
  // this one: offered when the packet opened, taken with one key.
  const reader::TagSet& offered() const { return offered_; }
  void take_offered();

  bool tagged(const Row& row) const { return tags_.contains(row.tag); }
  // Where the caller was (the areas' bar, an open area and its bar), kept
  // per packet for the next time it opens; restored by the constructor.
  void save_position();
  // Not in the caller's previous packet of this BBS.
  bool is_new(const reader::FileEntry& entry) const;
  // The area on row `index` of the areas view.
  const reader::Area& area_row(std::size_t index) const;
  // An area's files, or those since the date filter's date.
  std::uint32_t files_shown(const reader::Area& area) const;

  // The current view's rows: those holding `cp437` only ("" all).
  void set_filter(const std::string& cp437);
  // The next sort order of a file list.
  void next_sort();
  // Each file's description whole under its row in the file lists, or the
  // first line only.
  void toggle_whole_descriptions();
  bool whole_descriptions() const { return whole_descriptions_; }
  // The description lines (0 is the row's own) drawn under row `index` of a
  // file list: every further one when shown whole, else a search's
  // matching line when the row does not show it.
  std::vector<std::uint32_t> lines_under(const View& view, std::size_t index) const;
  // Areas without files (since the date) shown or not, everywhere.
  void toggle_empty_areas();
  bool hides_empty_areas() const { return hide_empty_; }
  // The tagged files the packet lists: their bytes, and the tags per area.
  std::uint64_t tagged_bytes() const { return tagged_bytes_; }
  std::uint32_t tags_in_area(std::uint16_t position) const;
  double line_speed() const { return line_speed_; }
  void set_line_speed(double kbits);

 private:
  std::vector<Row> rows_for(const View& view) const;
  void fill(View& view) const;
  Row row_of(std::uint32_t record) const;
  void push(View view);
  void save_state();
  void recount();
  void restore_position();
  // Screen lines of a row, no more than a window of `height`.
  std::size_t row_lines(const View& view, std::size_t index, std::size_t height) const;
  // How many rows from `top` show whole in `height` lines (at least one).
  std::size_t rows_fitting(const View& view, std::size_t top, std::size_t height) const;
  // The first row of a window of `height` lines whose last row is `last`.
  std::size_t top_ending_at(const View& view, std::size_t last, std::size_t height) const;

  reader::Packet packet_;
  std::filesystem::path tag_file_;
  std::filesystem::path state_file_;
  std::string state_key_;
  std::vector<View> views_;
  reader::TagSet tags_;
  reader::TagSet written_;  // what the tag file holds for this packet
  reader::TagSet offered_;
  std::filesystem::path origin_file_;
  std::uint64_t tagged_bytes_ = 0;
  std::vector<std::uint32_t> area_tags_;  // by area position - 1
  double line_speed_ = 0;
  bool ascii_text_ = false;
  bool hide_empty_ = false;
  bool whole_descriptions_ = false;
  std::optional<reader::NewFiles> new_files_;
  std::vector<std::uint32_t> files_since_;  // by area position - 1, with newer_
  std::optional<std::uint16_t> newer_;
  std::string last_search_;  // folded
  std::string message_;
};

}  // namespace quivread
