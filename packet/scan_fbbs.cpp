#include <algorithm>
#include <memory>

#include "door/dos_helpers.h"
#include "packet/area_directory.h"
#include "packet/fbbs_list.h"
#include "packet/look_ahead.h"
#include "packet/scans.h"

namespace packet {

namespace {

constexpr std::string_view kListName = "FILES.BBS";

void WriteEntries(PacketWriter& writer, int n, const FbbsListSource& source) {
  ReadFbbsList(source, [&](const FoundFile& file, std::span<const std::string> lines) {
    writer.write_entry({file.name, file.size, file.date, n, lines, DescFill::kZeros});
  });
}

void ScanFbbsArea(door::DoorState& state, const DateWindow& window, PacketWriter& writer,
                  ScanStop& stop, int n, const std::string& directory) {
  // One directory read per area for the names listed in another case, and
  // nothing kept once the area is done.
  const auto keep = state.machine.dos().keep_listings();
  if (!door::FileExists(state, directory + std::string(kListName))) return;
  machine::TextReader list = state.machine.dos().open_text_read(directory + std::string(kListName));
  writer.open_area(n);

  FbbsListSource source;
  source.read_line = [&list](std::string& line) { return list.read_line(line); };
  const AreaDirectory files(state.machine.dos(), directory);
  const FbbsFind find = [&files](std::string_view name) { return files.find(name); };
  source.find = [&find, &stop](const FbbsFileLine& line) {
    stop.check();
    return FindFbbsFile(line, find);
  };
  source.in_window = [&window](std::uint16_t date) { return window.contains(date); };
  WriteEntries(writer, n, source);
}

// An area's list read ahead, and the lookup of every file line in it, done
// as the sequential scan does them; the date window is left to the scan.
class FbbsAhead : public AheadArea {
 public:
  // Larger lists are left to the scan itself, which holds one line at a time.
  static constexpr std::size_t kMaxListBytes = 8 << 20;
  static constexpr std::size_t kSliceNames = 16;

  FbbsAhead(const machine::Dos& dos, const std::string& directory,
            const std::atomic<bool>& stopping) {
    const auto keep = dos.keep_listings();
    listed_ = door::FileExists(dos, directory + std::string(kListName), block_);
    if (!listed_) return;
    machine::TextReader list = dos.open_text_read(directory + std::string(kListName));
    std::string line;
    while (list.read_line(line)) {
      if (stopping) {  // nothing of it will be written
        file_lines_.clear();
        return;
      }
      if (text_.size() + line.size() > kMaxListBytes) {
        left_to_scan_ = true;
        text_ = {};
        ends_ = {};
        file_lines_ = {};
        return;
      }
      text_ += line;
      ends_.push_back(text_.size());
      if (!IsFbbsContinuationLine(line)) file_lines_.push_back(ends_.size() - 1);
    }
    found_.resize(file_lines_.size());
    directory_ = std::make_unique<AreaDirectory>(dos, directory);
  }

  std::size_t slices() const override {
    return (file_lines_.size() + kSliceNames - 1) / kSliceNames;
  }
  void run_slice(const machine::Dos& dos, std::size_t slice,
                 const std::atomic<bool>& stopping) override {
    const auto keep = dos.keep_listings();
    FbbsFileLine parsed;
    const FbbsFind find = [&](std::string_view name) { return directory_->find_with(dos, name); };
    const std::size_t end = std::min(file_lines_.size(), (slice + 1) * kSliceNames);
    for (std::size_t i = slice * kSliceNames; i < end && !stopping; ++i) {
      ParseFbbsFileLine(line(file_lines_[i]), parsed);
      found_[i] = FindFbbsFile(parsed, find);
    }
  }

  bool left_to_scan() const { return left_to_scan_; }
  bool listed() const { return listed_; }
  const machine::FindData& block() const { return block_; }

  // The list's lines, and the lookups in the order ReadFbbsList asks for them.
  FbbsListSource source(const DateWindow& window, ScanStop& stop) {
    FbbsListSource source;
    source.read_line = [this](std::string& into) {
      if (next_line_ == ends_.size()) return false;
      into.assign(line(next_line_++));
      return true;
    };
    source.find = [this, &stop](const FbbsFileLine&) {
      stop.check();
      return found_.at(next_found_++);
    };
    source.in_window = [&window](std::uint16_t date) { return window.contains(date); };
    return source;
  }

 private:
  std::string_view line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

  bool listed_ = false;
  bool left_to_scan_ = false;
  machine::FindData block_;
  std::string text_;                             // the lines, one after another
  std::vector<std::size_t> ends_;                // where each line ends in text_
  std::vector<std::size_t> file_lines_;          // the lines looked up
  std::vector<std::optional<FbbsMatch>> found_;  // for each of them
  std::unique_ptr<AreaDirectory> directory_;
  std::size_t next_line_ = 0;
  std::size_t next_found_ = 0;
};

// On network storage the next few areas are read ahead.
constexpr std::size_t kAreasAhead = 4;

}  // namespace

bool ScanFbbs(door::DoorState& state, const ScanArguments& arguments) {
  const DateWindow window(arguments.days_back, arguments.today);
  std::vector<std::string> directories;  // of the selected areas, in order
  for (std::size_t i = 0; i < state.areas.size(); ++i) {
    if (door::AreaSelected(state.user, static_cast<int>(i) + 1)) {
      directories.push_back(TrimmedAreaText(state.areas[i].path));
    }
  }
  const machine::Dos& dos = state.machine.dos();
  const int threads =
      directories.empty() ? 1 : LookupThreads(arguments.lookup_threads, dos, directories.front());
  if (threads <= 1) {
    return RunScanFrame(state, arguments,
                        [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area& area) {
                          ScanFbbsArea(state, window, writer, stop, n, TrimmedAreaText(area.path));
                        });
  }

  LookAhead ahead(dos.drives(), threads, directories.size(), kAreasAhead,
                  [&directories](const machine::Dos& worker_dos, std::size_t k,
                                 const std::atomic<bool>& stopping) {
                    return std::make_unique<FbbsAhead>(worker_dos, directories[k], stopping);
                  });
  std::size_t k = 0;  // the frame calls for the selected areas in order
  return RunScanFrame(state, arguments,
                      [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area&) {
                        auto& area = static_cast<FbbsAhead&>(ahead.take(k, stop));
                        if (area.left_to_scan()) {
                          ScanFbbsArea(state, window, writer, stop, n, directories[k]);
                        } else if (area.listed()) {
                          state.find_data = area.block();
                          writer.open_area(n);
                          WriteEntries(writer, n, area.source(window, stop));
                        }
                        ahead.release(k++);
                      });
}

}  // namespace packet
