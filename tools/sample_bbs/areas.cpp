/*
 * Builds the fixed list of file areas from which a sample BBS is described. Each area comes from
 * one helper call and is appended in order; fields the helper does not take are set afterwards
 * through areas.back(), so such a line must stay directly below its push_back. The entries differ
 * on purpose in age, letter case, access levels and description layout, so that a change to one
 * value can remove the one case it stands for. Nothing here touches a disk: the result is plain
 * data returned by value.
 */
#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {
namespace {

// Fields without a parameter here, such as header_lines, files_bbs_name and defined, keep the
// defaults of AreaSpec. The two levels have the same type, so swapping them compiles without a
// word: download comes first, list second.
AreaSpec area(std::string name, std::string dos_path, std::string disk_dir, std::uint16_t download_level,
              std::uint16_t list_level, std::vector<FileSpec> files) {
  AreaSpec spec;
  spec.name = std::move(name);
  spec.dos_path = std::move(dos_path);
  spec.disk_dir = std::move(disk_dir);
  spec.download_level = download_level;
  spec.list_level = list_level;
  spec.files = std::move(files);
  return spec;
}

}  // namespace

// Days ago are chosen around a 14-day window: 0..13 inside, 14 and 15 at its
// edge, the rest well outside.
std::vector<AreaSpec> DefaultAreaSpecs() {
  std::vector<AreaSpec> areas;

  // The files are not sorted by age: OLDTOOL.ZIP at 400 days stands before NEWTOOL.ZIP at 6, so a
  // scan that stopped at the first old file would miss the new one.
  areas.push_back(area(
      "General Utilities", "C:\\FILES\\UTILS", "FILES/UTILS", 0, 0,
      {
          {"ARJ250.EXE", "ARJ250.EXE", 1, 24576, "ARJ archiver version 2.50",
           {"             + Self-extracting archives", "             | by Robert Jung"}},
          {"LIST92.ZIP", "LIST92.ZIP", 3, 61234, "Vernon Buerg's LIST\tfile viewer", {}},
          {"PKZ204G.EXE", "PKZ204G.EXE", 2, 20257,
           "PKZIP 2.04g, the archiver everyone used; it compresses, tests and lists zip archives.", {}},
          {"LONGNAME.ZIP", "LONGNAME.ZIP", 0, 4096, "A name of twelve characters", {}},
          {"MISSING.ZIP", "", 2, 0, "Listed here, gone from the disk", {" + its continuation"}},
          {"OLDTOOL.ZIP", "OLDTOOL.ZIP", 400, 10240, "An old tool outside the window",
           {" +  with a continued description", "+Second line starting with a plus"}},
          {"NEWTOOL.ZIP", "NEWTOOL.ZIP", 6, 8192, "A new tool after an old one", {}},
          {"", "README.1ST", 5, 300, "", {}},
      }));
  areas.back().header_lines = {"   ------------ General Utilities ------------",
                               "   All uploads are checked before they are listed."};

  // Letter case differs between the DOS side and the disk side, in the directory (ARC, arc) and in
  // the file names (RAR250.EXE, Rar250.exe), so an exact comparison finds no match. Ages 10 and 13
  // fall inside the 14-day window, 20 outside.
  areas.push_back(area("Archivers", "C:\\FILES\\ARC", "FILES/arc", 0, 0,
                       {
                           {"PKZ110.EXE", "pkz110.exe", 10, 33000, "PKZIP 1.10", {}},
                           {"LHA213.EXE", "lha213.exe", 20, 41000, "LHA 2.13 by Haruyasu Yoshizaki", {}},
                           {"RAR250.EXE", "Rar250.exe", 13, 52000, "RAR 2.50  ", {"  Roshal archiver\t"}},
                       }));
  areas.back().files_bbs_name = "files.bbs";

  // An undefined area still takes a place in the list: it sits at index 2 and Games at index 3.
  // Dropping it would move each later area down by one.
  AreaSpec undefined;
  undefined.defined = false;
  areas.push_back(undefined);

  // Here the listed name tetris.zip is in lower case and the disk name in upper case, the reverse
  // of Archivers.
  areas.push_back(area("Games", "C:\\FILES\\GAMES", "FILES/Games", 10, 10,
                       {
                           {"DOOM19S.ZIP", "DOOM19S.ZIP", 14, 70000, "DOOM shareware 1.9",
                            {"  Episode one, Knee-Deep in the Dead"}},
                           {"WOLF3D.ZIP", "WOLF3D.ZIP", 15, 60000, "Wolfenstein 3-D shareware", {}},
                           {"tetris.zip", "TETRIS.ZIP", 0, 9000, "Falling blocks", {}},
                       }));

  areas.push_back(area("Sysop Only", "C:\\FILES\\SYSOP", "FILES/SYSOP", 200, 200,
                       {{"SECRET.ZIP", "SECRET.ZIP", 1, 1000, "For the sysop's eyes only", {}}}));

  // The one DOS path that ends in a backslash; joining it with a file name must not double the
  // separator.
  areas.push_back(area("Graphics", "C:\\FILES\\GFX\\", "FILES/GFX", 100, 100,
                       {
                           {"PICS.ZIP", "PICS.ZIP", 2, 15000, "Pictures", {" Art+Sound pack"}},
                           {"FRACT.ZIP", "FRACT.ZIP", 30, 25000, "Fractint", {}},
                       }));

  areas.push_back(area("New Uploads", "C:\\FILES\\UPLOADS", "FILES/UPLOADS", 0, 0,
                       {{"", "NEWUP.ZIP", 0, 5000, "", {}}}));
  areas.back().files_bbs_name = "";

  areas.push_back(area("Text Files", "C:\\FILES\\TEXT", "FILES/TEXT", 0, 0,
                       {
                           {"FAQ.TXT", "FAQ.TXT", 5, 3000, "Frequently asked questions", {}},
                           {"HISTORY.TXT", "HISTORY.TXT", 90, 12000, "History of the BBS", {}},
                       }));

  // The empty line between the two entries is a file line that names no file.
  areas.push_back(area("Programming", "C:\\FILES\\PROG", "FILES/PROG", 0, 0,
                       {
                           {"TP70DEMO.ZIP", "TP70DEMO.ZIP", 11, 45000, "Turbo Pascal 7.0 demo", {""}},
                           {"C_TOOLS.ZIP", "C_TOOLS.ZIP", 1000, 30000, "C tools", {}},
                       }));

  areas.push_back(area("Music", "C:\\FILES\\MUSIC", "FILES/MUSIC", 0, 0,
                       {{"MODPLAY.ZIP", "MODPLAY.ZIP", 7, 22000, "Mod player\t", {"+ plays MOD files\t"}}}));

  // The one area whose two levels differ, 150 to download and 50 to list. A level such as 100 lies
  // between them and shows whether the two are told apart.
  areas.push_back(area("Communications", "C:\\FILES\\COMM", "FILES/COMM", 150, 50,
                       {
                           {"TELIX.ZIP", "TELIX.ZIP", 4, 40000, "Telix terminal program", {}},
                           {"QMODEM.ZIP", "QMODEM.ZIP", 25, 38000, "Qmodem", {}},
                       }));

  areas.push_back(area("Internet", "C:\\FILES\\INET", "FILES/INET", 0, 0,
                       {{"TCPIP.ZIP", "TCPIP.ZIP", 9, 18000, "A TCP/IP stack", {}}}));

  // One above the 100 of Graphics, so a level of exactly 100 meets that area's number and falls
  // one short of this one.
  areas.push_back(area("Windows", "C:\\FILES\\WIN", "FILES/WIN", 101, 101,
                       {{"WIN311.ZIP", "WIN311.ZIP", 3, 11000, "Windows 3.11 tools", {}}}));

  return areas;
}

}  // namespace sample_bbs
