/*
 * Exercises the reading of a plain-text file list, from one line up to whole lists. The first
 * tests pin the pieces one at a time with tables of cases: cutting a line into name and text,
 * telling continuation lines apart, wrapping text to 79 columns, and judging names. The last two
 * put the pieces together: an FbbsListSource supplies lines, looks names up through FindFbbsFile
 * and judges dates, while ReadFbbsList drives those callbacks and hands finished entries to a
 * sink. The lambdas share a cursor into the line table and a map standing for the directory, so
 * both must outlive the ReadFbbsList call.
 */
#include "packet/fbbs_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace packet {
namespace {

TEST(FbbsList, FileLineColumns) {
  struct Case {
    const char* line;
    const char* name;
    const char* description;
    // The first word is also held to 12 characters. The line of 30 dashes gives 12 of them here,
    // and its first-word text is empty because nothing follows the word.
    const char* first_word;
    const char* first_word_description;
  };
  const Case cases[] = {
      {"FOO.ZIP      Great tool", "FOO.ZIP", "Great tool", "FOO.ZIP", "Great tool"},
      // A single blank after a short name, as hand-made lists have it.
      {"FOO.ZIP Great tool", "FOO.ZIP Grea", "t tool", "FOO.ZIP", "Great tool"},
      {"mant production management", "mant product", "ion management", "mant",
       "production management"},
      {"BELL.ZIP Rings the bell", "BELL.ZIP Rin", "gs the bell", "BELL.ZIP", "Rings the bell"},
      // A full name column with no blank after it: the text starts at column 13.
      {"dmv401.zip  12/15/2010  Motor vehicle forms", "dmv401.zip", "12/15/2010  Motor vehicle forms",
       "dmv401.zip", "12/15/2010  Motor vehicle forms"},
      {"ABCDEFGH.ZIP Twelve", "ABCDEFGH.ZIP", "Twelve", "ABCDEFGH.ZIP", "Twelve"},
      {"FOO.ZIP      Ends in a tab\t", "FOO.ZIP", "Ends in a tab", "FOO.ZIP", "Ends in a tab"},
      {"FOO.ZIP      Ends in spaces   ", "FOO.ZIP", "Ends in spaces", "FOO.ZIP", "Ends in spaces"},
      {"FOO.ZIP      a\tb", "FOO.ZIP", "a b", "FOO.ZIP", "a b"},
      {"FOO.ZIP\t     Tab in the name columns", "FOO.ZIP", "Tab in the name columns", "FOO.ZIP",
       "Tab in the name columns"},
      {"SHORT", "SHORT", "", "SHORT", ""},
      {"", "", "", "", ""},
      {"------------------------------", "------------", "------------------", "------------",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The empty line counts as a file line too: only a leading space or "+" makes a continuation.
    EXPECT_FALSE(IsFbbsContinuationLine(c.line));
    const FbbsFileLine parsed = ParseFbbsFileLine(c.line);
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.description, c.description);
    EXPECT_EQ(parsed.first_word, c.first_word);
    EXPECT_EQ(FbbsFirstWordDescription(c.line), c.first_word_description);
  }
  // The whole line is read, however long.
  const std::string long_text(600, 'x');
  // The prefix is 8 + 5 = 13 characters, the name columns plus the one dropped blank, so exactly
  // the 600 x's must come back. Parsing does not cut the text; WrapDescription does that
  // separately.
  EXPECT_EQ(ParseFbbsFileLine("LONG.ZIP     " + long_text).description, long_text);
}

// A "+" is a marker only when nothing but blanks stands before it. It is then removed together
// with those blanks, and what follows keeps its own leading blanks: "   +  version 2" becomes "
// version 2". Without a marker the indentation stays, and in "+ a + b" only the first "+" goes.
TEST(FbbsList, ContinuationLines) {
  struct Case {
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"   +  version 2", "  version 2"},
      {"              | more   ", "              | more"},
      // A "+" after text is text.
      {" Art+Sound pack", " Art+Sound pack"},
      {"  For 386+", "  For 386+"},
      {"  DOS 3.0+, 100k memory", "  DOS 3.0+, 100k memory"},
      {"  Echo+Beep+Pause", "  Echo+Beep+Pause"},
      {"+Plus first", "Plus first"},
      {"+ a + b", " a + b"},
      {" \t+ after a tab", " after a tab"},
      {" trailing tab\t", " trailing tab "},  // the TAB survives the trim as a space
      {" a\tb", " a b"},
      {" +   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(IsFbbsContinuationLine(c.line));
    // Trailing spaces are cut before TABs become spaces, so a final TAB leaves one space behind.
    // File lines differ here: the table above expects a final TAB to vanish from a description.
    EXPECT_EQ(FbbsContinuationText(c.line), c.text);
  }
  // The first character decides. A TAB there makes this a file line, although a TAB after a
  // leading space is skipped as a blank in front of a "+".
  EXPECT_FALSE(IsFbbsContinuationLine("\tTAB first"));
}

// Pieces hold at most 79 characters and break at the last blank that fits; the blanks at the break
// are dropped. 70 w's, a blank and 10 letters make 81, so the break falls after the w's. A word
// too long for a piece is cut hard: 200 becomes 79 + 79 + 42. Leading blanks are no place to
// break, or the 3 blanks before 100 z's would form an empty first piece.
TEST(FbbsList, LongTextsWrapped) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::string word70(70, 'w');
  const std::string x79(79, 'x');
  const Case cases[] = {
      {x79, {x79}},  // fits
      {"", {""}},
      {x79 + " tail", {x79, "tail"}},  // the blank right after the width
      {std::string(67, 'w') + " abcdefghij klm", {std::string(67, 'w') + " abcdefghij", "klm"}},
      {word70 + " abcdefghij klm", {word70, "abcdefghij klm"}},
      {word70 + "   " + std::string(20, 'b'), {word70, std::string(20, 'b')}},
      {std::string(200, 'n'), {std::string(79, 'n'), std::string(79, 'n'), std::string(42, 'n')}},
      // Leading blanks of a continuation stay on its first piece only.
      {"  " + std::string(75, 'w') + " second piece", {"  " + std::string(75, 'w'), "second piece"}},
      {"   " + std::string(100, 'z'), {"   " + std::string(76, 'z'), std::string(24, 'z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Wrapping starts at index 1, so the element before it must survive and the old one at index 1
    // must be overwritten, not pushed along.
    std::vector<std::string> lines = {"kept", "reused"};
    std::string text = c.text;
    const std::size_t count = WrapDescription(text, lines, 1);
    // The result counts from the start of the vector, including the untouched first element, hence
    // the + 1. The check is fatal because the range below is built from count.
    ASSERT_EQ(count, c.pieces.size() + 1);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + static_cast<long>(count)),
              c.pieces);
  }
}

// A name is plain when it is not empty and holds no path separator of either kind, no drive colon
// and no wildcard. A blank inside does not disqualify it, so the 12-column cut "FOO.ZIP Grea"
// passes.
TEST(FbbsList, PlainFileNames) {
  for (const char* name : {"FOO.ZIP", "A", "ABCDEFGH.ZIP", "FOO.ZIP Grea"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  for (const char* name : {"", "..\\X.ZIP", "SUB/X.ZIP", "C:X.ZIP", "*.*", "FOO?.ZIP"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

// A list read against a directory table: which lines become entries, with
// which lines, in which order.
TEST(FbbsList, EntriesAndHeldBackLines) {
  // The first two lines have no entry to belong to and are dropped. The continuations of OLD.ZIP
  // and GONE.ZIP go with their file lines, one being outside the window and the other not found.
  // The A.ZIP text is 12 + 1 + 70 + 8 = 91 characters, so it wraps after "two", leaving 78 for the
  // second piece.
  const std::vector<std::string> lines = {
      " A header line that begins with a space",
      "+and one with a plus",
      "OLD.ZIP      Outside the window",
      " old line 1",
      "+old line 2",
      "NEW.ZIP      Inside",
      "   +  version 2",
      "MID.ZIP      Right after an entry's continuation",
      "GONE.ZIP     Not in the directory",
      " gone line",
      "mant production management",
      "  For 386+",
      "GONE2 A single blank, not there either",
      "A.ZIP        First of two " + std::string(70, 'a') + " wrapped",
      "B.ZIP        The last line, right after an entry",
  };
  // Keys are compared exactly as the list spells them, which is why "mant" is a lower-case key
  // while its entry carries "MANT".
  const std::map<std::string, FoundFile> directory = {
      {"OLD.ZIP", {"OLD.ZIP", 1, 1}},
      {"NEW.ZIP", {"new.zip", 2, 2}},  // the directory's spelling
                                       // is the one kept
      {"MID.ZIP", {"MID.ZIP", 3, 2}},
      {"mant", {"MANT", 6, 2}},
      {"A.ZIP", {"A.ZIP", 4, 2}},
      {"B.ZIP", {"B.ZIP", 5, 2}},
  };
  // Both ways of giving the lines and of taking the entries read the same.
  for (const bool reused : {true, false}) {
    SCOPED_TRACE(reused ? "lines into a reused string" : "lines one by one");
    // Declared inside the loop so that each way of reading starts again at the first line with a
    // fresh count.
    std::size_t next = 0;
    int reads_after_end = 0;
    // Just one of read_line and next_line is set in each round; the other stays empty, and
    // ReadFbbsList has to work with the one it is given.
    FbbsListSource source;
    if (reused) {
      source.read_line = [&](std::string& line) {
        if (next < lines.size()) {
          line = lines[next++];
          return true;
        }
        ++reads_after_end;
        return false;
      };
    } else {
      source.next_line = [&]() -> std::optional<std::string> {
        if (next < lines.size()) return lines[next++];
        ++reads_after_end;
        return std::nullopt;
      };
    }
    // Answers for one candidate name only. Choosing which reading of the line to ask about is left
    // to FindFbbsFile, so "mant product" can miss and "mant" still hit.
    const FbbsFind find = [&](std::string_view name) -> std::optional<FoundFile> {
      auto it = directory.find(std::string(name));
      if (it == directory.end()) return std::nullopt;
      return it->second;
    };
    source.find = [&](const FbbsFileLine& line) { return FindFbbsFile(line, find); };
    // Date 1 stands for a file outside the window; in this table that is OLD.ZIP.
    source.in_window = [](std::uint16_t date) { return date != 1; };

    std::vector<FbbsEntry> entries;
    if (reused) {
      // The span only refers to strings it does not own, so they are copied into the entry before
      // the callback returns.
      ReadFbbsList(source, [&](const FoundFile& file, std::span<const std::string> entry_lines) {
        entries.push_back({file, {entry_lines.begin(), entry_lines.end()}});
      });
    } else {
      ReadFbbsList(source, [&](FbbsEntry&& entry) { entries.push_back(std::move(entry)); });
    }

    struct Expected {
      const char* name;
      std::vector<std::string> lines;
    };
    // An entry can be complete only once the next file line or the end of the list shows that no
    // continuation follows. Order must still be that of the list, with B.ZIP given out after the
    // last read.
    const std::vector<Expected> expected = {
        {"new.zip", {"Inside", "  version 2"}},
        {"MID.ZIP", {"Right after an entry's continuation"}},
        {"MANT", {"production management", "  For 386+"}},
        {"A.ZIP", {"First of two", std::string(70, 'a') + " wrapped"}},
        {"B.ZIP", {"The last line, right after an entry"}},
    };
    // Fatal on a mismatch, since the loop below indexes entries by the expected size.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(entries[i].file.name, expected[i].name);
      EXPECT_EQ(entries[i].lines, expected[i].lines);
    }
    // The end of the list is reported once and must be remembered: giving out the last held entry
    // may not ask the source again.
    EXPECT_EQ(reads_after_end, 1);
  }
}

// Lines of real lists of the time, each read against the files its
// directory held, with the entries they give. Where they come from (public
// copies on GitHub):
//  - Walnut Creek's CP/M CD-ROM of September 1994 (jblang/walnut-cpm),
//    \beehive\comms and \cpm\modems\zmodem: headers that begin with a
//    blank, names filled to column 12 with nothing after them, entries of
//    files not on the disc;
//  - Walnut Creek's Source Code CD-ROM of March 1994, \compsrcs\games\volume13
//    (sphinxlogic/Microsoft-Windows-NT-Repository): empty lines before the
//    header, one name on several lines, trailing blanks;
//  - a list of DOS batch utilities (Kurt-Elliott-1/BFDS): lower-case names
//    with date and size columns, descriptions indented to column 34, "+"
//    bullets;
//  - a collection of DOS programming documents (ogamespec/SuperHackerDocs):
//    names without extension or in mixed case, a description in UTF-8, the
//    list naming itself.
TEST(FbbsList, RealListExcerpts) {
  struct Expected {
    const char* name;
    std::vector<std::string> lines;
  };
  struct Case {
    const char* source;
    std::vector<std::string> lines;
    std::vector<const char*> files;  // as the directory spells them
    std::vector<Expected> entries;
  };
  // Puts a continuation's text at column 34. The blanks are part of the expected lines, except
  // before a "+", where they are removed with it.
  const std::string indent(33, ' ');
  const auto upper = [](std::string_view name) {
    std::string text(name);
    // std::toupper is undefined for negative values other than EOF, so a char above 0x7F has to
    // pass through unsigned char first.
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  };
  // The date column shows both readings at work. "almdn102.zip" fills 12 columns, so one of its
  // two blanks is dropped and the other stays in front of the date. "2all.zip  12" is no file, so
  // the first word is used and both blanks go. A listed name without text gives one empty line,
  // not zero lines, and INTRO13 listed twice gives two entries.
  const Case cases[] = {
      {"Walnut Creek CP/M CD-ROM, \\beehive\\comms",
       {" CP/M CDROM, Sep. 1994.  Walnut Creek CDROM.",
        " -------------------------------------------",
        "CP409DOC.ARK documentation for kermit 4.11",
        "IMP-OV5A.LBR As above but split into 3 parts for easier", "IMP-OV5B.LBR downloading.",
        "IMP-OV5C.LBR ",
        "PCPIMP7.LBR  Provides autodial/redial facility for PC-pursuit users. Used with IMP."},
       {"IMP-OV5A.LBR", "IMP-OV5B.LBR", "IMP-OV5C.LBR", "PCPIMP7.LBR"},
       {{"IMP-OV5A.LBR", {"As above but split into 3 parts for easier"}},
        {"IMP-OV5B.LBR", {"downloading."}},
        {"IMP-OV5C.LBR", {""}},
        {"PCPIMP7.LBR",
         {"Provides autodial/redial facility for PC-pursuit users. Used with IMP."}}}},
      {"Walnut Creek CP/M CD-ROM, \\cpm\\modems\\zmodem",
       {"ZMO-H89.Z80  ", "ZMO-H89.ZZ0  ZMP Overlay for Heath-89 computers",
        "ZMP15.LBR    X/Y/Zmodem file transfer program"},
       {"ZMO-H89.ZZ0"},
       {{"ZMO-H89.ZZ0", {"ZMP Overlay for Heath-89 computers"}}}},
      {"Walnut Creek Source Code CD-ROM, \\compsrcs\\games\\volume13",
       {"", "", " Source Code CDROM, March 1994.  Walnut Creek CDROM.",
        " path: \\compsrcs\\games\\volume13 ", "INDEX        ",
        "INTRO13      Accessing the archives ", "INTRO13      Becoming an archive site ",
        "PATCHLOG.13  patchlog13 - Index of patches posted to comp.sources.games "},
       {"INDEX", "INTRO13", "PATCHLOG.13"},
       {{"INDEX", {""}},
        {"INTRO13", {"Accessing the archives"}},
        {"INTRO13", {"Becoming an archive site"}},
        {"PATCHLOG.13", {"patchlog13 - Index of patches posted to comp.sources.games"}}}},
      {"BFDS, a list of DOS batch utilities",
       {"almdn102.zip  12/15/2010 06:36 PM  53363 Bytes", indent + "Alarm v1.02 - by Dale Nurden",
        indent + "+ DOS based alarm clock to remind you of up", indent + "to 100 important events.",
        "2all.zip  12/15/2010 06:34 PM  11258 Bytes", indent + "2all v1.00",
        "ACD305.ZIP  12/15/2010 06:35 PM  73180 Bytes",
        indent + "ACD ver. 3.05 - Another Change Directory."},
       {"almdn102.zip", "2all.zip", "ACD305.ZIP"},
       {{"ALMDN102.ZIP",
         {" 12/15/2010 06:36 PM  53363 Bytes", indent + "Alarm v1.02 - by Dale Nurden",
          " DOS based alarm clock to remind you of up", indent + "to 100 important events."}},
        {"2ALL.ZIP", {"12/15/2010 06:34 PM  11258 Bytes", indent + "2all v1.00"}},
        {"ACD305.ZIP",
         {"12/15/2010 06:35 PM  73180 Bytes",
          indent + "ACD ver. 3.05 - Another Change Directory."}}}},
      {"a collection of DOS programming documents",
       {"ASM&DOS1.doc 80386 CPU architecture & assembler (Russian)",
        "DNS          Domain Name Service", "NOVELl.DOC   Novell Netware Documentation",
        "TCPBOOK      \xD0\xA1\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE "
        "TCP/IP",
        "files.bbs    Description File"},
       {"ASM&DOS1.doc", "DNS", "NOVELL.DOC", "TCPBOOK", "FILES.BBS"},
       {{"ASM&DOS1.DOC", {"80386 CPU architecture & assembler (Russian)"}},
        {"DNS", {"Domain Name Service"}},
        {"NOVELL.DOC", {"Novell Netware Documentation"}},
        {"TCPBOOK",
         {"\xD0\xA1\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE TCP/IP"}},
        {"FILES.BBS", {"Description File"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::map<std::string, FoundFile> directory;
    // Keys and stored names are both upper case, so the lookup below ignores case and every
    // expected entry name is in capitals, however the list spells it.
    for (const char* file : c.files) directory.emplace(upper(file), FoundFile{upper(file), 1, 2});
    std::size_t next = 0;
    FbbsListSource source;
    source.next_line = [&]() -> std::optional<std::string> {
      if (next < c.lines.size()) return c.lines[next++];
      return std::nullopt;
    };
    const FbbsFind find = [&](std::string_view name) -> std::optional<FoundFile> {
      const auto it = directory.find(upper(name));
      if (it == directory.end()) return std::nullopt;
      return it->second;
    };
    source.find = [&](const FbbsFileLine& line) { return FindFbbsFile(line, find); };
    // Every date passes, so a file line is dropped here only when its file is not found.
    source.in_window = [](std::uint16_t) { return true; };
    std::vector<FbbsEntry> entries;
    ReadFbbsList(source, [&](FbbsEntry&& entry) { entries.push_back(std::move(entry)); });
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].file.name, c.entries[i].name);
      EXPECT_EQ(entries[i].lines, c.entries[i].lines) << c.entries[i].name;
    }
  }
}

}  // namespace
}  // namespace packet
