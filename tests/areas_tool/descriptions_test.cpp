/*
 * Checks three jobs on file descriptions: cleaning the text of a DIZ file into lines, reading a
 * DESCRIPT.ION list into a map from file name to description, and writing a FILES.BBS list. The
 * first two compare a result with a table of expected values. The last is a round trip:
 * FilesBbsText writes the list, the test cuts it into lines, and packet::ReadFbbsList parses them
 * again, so writer and reader have to agree on columns and continuation lines.
 */
#include "areas_tool/descriptions.h"

#include <gtest/gtest.h>

#include "packet/fbbs_list.h"

namespace areas_tool {
namespace {

TEST(Descriptions, DizLines) {
  struct Case {
    const char* label;
    std::string text;
    DescriptionLines lines;
  };
  // The string with the BEL and ESC is built with an explicit length of 10, its exact byte count.
  // TAB turns into a blank while 07, 1B and 7F vanish, so of an ANSI sequence the printable rest
  // "[1m" stays.
  const Case cases[] = {
      {"CR LF lines", "Great tool v1.0\r\nby Someone\r\n", {"Great tool v1.0", "by Someone"}},
      {"no last line end", "one\ntwo", {"one", "two"}},
      {"empty lines around the text go, inside they stay", "\r\n\r\n  indented\r\n\r\nlast\r\n\r\n",
       {"  indented", "", "last"}},
      {"text ends at ^Z", "kept\r\n\x1Agarbage after the DOS end of file", {"kept"}},
      {"TAB to a space, control characters out", std::string("a\tb\x07\x1b[1mc\x7F", 10), {"a b[1mc"}},
      {"trailing blanks and TABs", "text  \t \r\n", {"text"}},
      {"CP437 bytes as they are", "\xB0\xB1\xB2 box \xC9\xCD\xBB", {"\xB0\xB1\xB2 box \xC9\xCD\xBB"}},
      {"UTF-8 to CP437, a missing character as ?", "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90 \xE2\x82\xAC",
       {"Caf\x82 \xC9\xCD ?"}},
      {"UTF-8 cut at the read limit: the cut character goes", "Gr\xC3\xBC\xC3", {"Gr\x81"}},
      {"UTF-8 CP437 box drawing after conversion kept", "\xE2\x94\x80\r\n", {"\xC4"}},
      {"nothing but blanks", " \r\n\t\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DizLines(c.text), c.lines);
  }
}

TEST(Descriptions, DescriptIon) {
  // Two lines for foo.zip end up as one entry, joined by a blank. The entry of four.dos stops at
  // the 04 byte. The literal is split after \x07 because the C of "Clears" is a hex digit and
  // would be taken into the escape.
  const auto descriptions = ParseDescriptIon(
      "foo.zip The foo tool\r\n"
      "\"My File.txt\" a name with a blank\r\n"
      "BAR.ARJ\tafter a tab, with\ttab  \r\n"
      "four.dos Text\x04\xC2more data of a file manager\r\n"
      "nodesc.zip\r\n"
      "\"unclosed quote  text\r\n"
      "foo.zip and its second line\r\n"
      "esc.zip \x1B[2J\x1B]0;title\x07" "Clears the screen\x1A\r\n"
      "utf8.zip R\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 tool\r\n"
      "ctrl.zip \x01\x02\r\n");
  // Names come out in capitals and without their quotes. NODESC.ZIP, CTRL.ZIP and the line with
  // the unclosed quote have no key here: a name whose description is missing, or empty once
  // control bytes are gone, is not stored.
  const std::map<std::string, std::string> expected = {
      {"FOO.ZIP", "The foo tool and its second line"},
      {"ESC.ZIP", "[2J]0;titleClears the screen"},
      {"UTF8.ZIP", "R\x82sum\x82 ? tool"},
      {"MY FILE.TXT", "a name with a blank"},
      {"BAR.ARJ", "after a tab, with tab"},
      {"FOUR.DOS", "Text"},
  };
  EXPECT_EQ(descriptions, expected);
}

// What is written reads back through the door's own FILES.BBS reader.
TEST(Descriptions, WrittenListReadsBackThroughTheDoorsReader) {
  const std::vector<ListedFile> files = {
      {"FOO.ZIP", {"Foo tool", "  indented second", "", "a + in it", "+leading plus"}},
      {"ABCDEFGH.ZIP", {"Twelve characters"}},
      {"NODESC.TXT", {}},
      {"X", {"  first line indented"}},
  };
  const std::string text = FilesBbsText(files);
  // The name is padded to 13 columns: 7 characters of FOO.ZIP and 6 blanks, then 8 of text and CR
  // LF make 23.
  EXPECT_EQ(text.substr(0, 23), "FOO.ZIP      Foo tool\r\n");

  std::vector<std::string> lines;
  // Relies on each line ending in CR LF, the last one too, since the next start is taken from the
  // position of the line end found.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::size_t next = 0;
  // The source hands out one line per call and nullopt at the end. The lookup answers with the
  // name it was asked for, so no files on disk are needed.
  packet::FbbsListSource source{
      [&]() -> std::optional<std::string> {
        if (next == lines.size()) return std::nullopt;
        return lines[next++];
      },
      [](const packet::FbbsFileLine& line) -> std::optional<packet::FbbsMatch> {
        return packet::FbbsMatch{{line.name, 0, 0}};
      },
      [](std::uint16_t) { return true; },
      {}};
  std::vector<ListedFile> read;
  packet::ReadFbbsList(source, [&](packet::FbbsEntry&& entry) {
    read.push_back({entry.file.name, entry.lines});
  });
  // Has to stop the test on a mismatch, because the loop below indexes read by the positions of
  // files.
  ASSERT_EQ(read.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].dos_name);
    EXPECT_EQ(read[i].dos_name, files[i].dos_name);
    // A file without a description reads as one empty first line.
    const DescriptionLines expected = files[i].lines.empty() ? DescriptionLines{""} : files[i].lines;
    EXPECT_EQ(read[i].lines, expected);
  }
}

}  // namespace
}  // namespace areas_tool
