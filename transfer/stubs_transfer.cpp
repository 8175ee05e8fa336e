// Stand-ins until the transfer layer lands; delete this file when it does.
#include "transfer/download.h"
#include "transfer/tag_list.h"
#include "transfer/upload.h"

namespace transfer {
std::string SizeText(std::uint32_t size) { return std::to_string(size); }
void DownloadPacket(door::DoorState&, const std::string&, const std::string&) {}
UploadResult UploadTagFile(door::DoorState&) { return {UploadResult::Outcome::kMainMenu, ""}; }
void WriteTagList(door::DoorState&, const std::string&) {}
}  // namespace transfer
