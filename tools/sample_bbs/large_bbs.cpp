/*
 * Generates area descriptions by arithmetic from the area and file numbers alone, so the same
 * arguments give the same BBS each time. Names and paths come from the same small functions that
 * outside callers use, which keeps both in step.
 */
#include "tools/sample_bbs/large_bbs.h"

#include <cstdio>

namespace sample_bbs {

namespace {
std::string area_dir(int area) {
  char text[16];
  std::snprintf(text, sizeof text, "A%04d", area);
  return text;
}
}  // namespace

std::string LargeAreaName(int area) {
  char text[32];
  std::snprintf(text, sizeof text, "Large area %04d", area);
  return text;
}

std::string LargeAreaPath(int area) {
  return "C:\\FILES\\" + area_dir(area);
}

std::vector<AreaSpec> LargeAreaSpecs(int area_count, int files_per_area, int line_length) {
  // The file line's text starts at column 14.
  const std::size_t text_length = line_length > 13 ? static_cast<std::size_t>(line_length) - 13 : 0;
  std::vector<AreaSpec> areas;
  areas.reserve(static_cast<std::size_t>(area_count));
  char text[32];
  for (int a = 1; a <= area_count; ++a) {
    AreaSpec area;
    area.name = LargeAreaName(a);
    area.dos_path = LargeAreaPath(a);
    area.disk_dir = "FILES/" + area_dir(a);
    area.header_lines = {"   ---- " + area.name + " ----"};
    for (int f = 1; f <= files_per_area; ++f) {
      FileSpec file;
      // Area 12, file 34 is F0120034.ZIP, which fits 8.3 up to file 9999. Area 1001 repeats area
      // 1's names, but in its own directory.
      std::snprintf(text, sizeof text, "F%03d%04d.ZIP", a % 1000, f);
      file.list_name = file.disk_name = text;
      file.days_ago = (a + f) % 60;
      // Sizes run from 32 to 127 bytes; area 1, file 1 gets 32 + 20 = 52.
      file.size = 32 + static_cast<std::uint32_t>((a * 7 + f * 13) % 96);
      file.description =
          "File " + std::to_string(f) + " of " + area.name + ", a description of a typical length";
      while (file.description.size() < text_length) file.description += " and some more words";
      // The loop overshoots and this cuts to the exact length, perhaps mid-word. With text_length
      // 0 neither acts, and the plain description stays.
      if (text_length > 0) file.description.resize(text_length);
      if (f % 3 == 0) {
        file.continuation = {"             + a continuation line with more words",
                             "             | and a second one"};
      }
      area.files.push_back(std::move(file));
    }
    areas.push_back(std::move(area));
  }
  return areas;
}

}  // namespace sample_bbs
