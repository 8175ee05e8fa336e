#pragma once
// The packet layer over a sample BBS written into a temporary directory: an
// in-memory machine with drive C on it, a scripted console, no caller line, and
// the door's state filled as start-up would fill it for the sample's caller.
// The scripted console answers every key wait at once (ESC when the script
// is empty), so nothing waits for a real keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "door/door_state.h"
#include "machine/console/console.h"
#include "machine/machine.h"
#include "tests/support/expected_packet.h"
#include "tests/support/script_console.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace packet_test {

namespace fs = std::filesystem;

inline std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

class PacketFixture : public ::testing::Test {
 protected:
  // Writes the sample BBS (dates counted back from `today`) and sets up the
  // machine and the door state; the areas in `unselected` are not selected.
  void WriteBbs(sample_bbs::SampleOptions options, const std::set<int>& unselected = {}) {
    state_.reset();
    machine_.reset();
    bbs_ = sample_bbs::WriteSampleBbs(root_.path() / "bbs", options);
    machine::DriveTable drives;
    drives.map('C', bbs_.root / "c");
    auto console = std::make_unique<quiv_test::ScriptConsole>();
    console_ = console.get();
    machine_ = std::make_unique<machine::Machine>(drives, std::move(console));
    state_ = std::make_unique<door::DoorState>(*machine_);
    door::DoorState& s = *state_;
    s.config.ra_dir = "C:\\RA\\";
    s.config.quiv_dir = "C:\\QUIV\\";
    s.config.tag_dir = "C:\\RA\\TAGS\\";
    s.config.method = options.method;
    s.config.comp_util = bbs_.config.comp_util;
    s.caller.caller_name = options.caller_name;
    s.caller.bbs_name = quiv_test::HeldBbsName(options.bbs_name);
    s.caller.node_number = options.node;
    for (const sample_bbs::SampleArea* area : bbs_.visible_areas()) {
      door::Area entry;
      std::string path = area->dos_path;
      if (path.empty() || path.back() != '\\') path += '\\';
      entry.path = Padded(path);
      entry.name = Padded(area->name);
      entry.number = static_cast<std::int16_t>(area->record_number);
      s.areas.push_back(entry);
    }
    s.user.record.fill(0xFF);
    s.user.record[door::DoorUser::kLastPacketOffset] = 0;
    s.user.record[door::DoorUser::kLastPacketOffset + 1] = 0;
    for (const int k : unselected) {
      s.user.record[door::DoorUser::kBitmapOffset + (k - 1) / 8] &=
          static_cast<std::uint8_t>(~(1u << ((k - 1) % 8)));
    }
  }

  fs::path quiv_host() const { return bbs_.root / "c" / "QUIV"; }
  std::string screen_text(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text += static_cast<char>(machine_->screen().character(row, c));
    }
    return text;
  }

  quiv_test::TempDir root_{"packet"};
  sample_bbs::SampleBbs bbs_;
  quiv_test::ScriptConsole* console_ = nullptr;  // keys for the next steps
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<door::DoorState> state_;
};

}  // namespace packet_test
