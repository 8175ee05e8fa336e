// An area's FILES.BBS list, read as the FBBS scan reads it. Names are looked
// up in the area's directory; a plain name of even length that is not there
// is found anyway, so that the entries both taken and dropped are read on.
#include "fuzz/fuzz_door.h"
#include "packet/area_directory.h"
#include "packet/fbbs_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("FILES/ONE/FILES.BBS", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] {
    const machine::Dos& dos = door.state().machine.dos();
    machine::TextReader list = dos.open_text_read("C:\\FILES\\ONE\\FILES.BBS");
    const packet::AreaDirectory files(dos, "C:\\FILES\\ONE\\");
    packet::FbbsListSource source;
    source.next_line = [&list] { return list.read_line(); };
    const packet::FbbsFind find = [&files](std::string_view name) -> std::optional<packet::FoundFile> {
      if (auto found = files.find(name)) return found;
      if (!packet::IsPlainFileName(name) || name.size() % 2 != 0) return std::nullopt;
      return packet::FoundFile{std::string(name), 1, 0x5A21};
    };
    source.find = [&find](const packet::FbbsFileLine& line) {
      return packet::FindFbbsFile(line, find);
    };
    source.in_window = [](std::uint16_t date) { return date != 0; };
    packet::ReadFbbsList(source, [](packet::FbbsEntry&&) {});
  });
  return 0;
}
