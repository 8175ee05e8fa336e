#pragma once
// A large BBS for benchmarks: `area_count` areas of `files_per_area` files
// each, every file listed and on disk, a third of them with two continuation
// lines, dates spread over 60 days. With a line length, every file line is
// that long (as CD-ROM lists have them), its words run on to the end.

#include <string>
#include <vector>

#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {

std::vector<AreaSpec> LargeAreaSpecs(int area_count, int files_per_area, int line_length = 0);
// Area a's (from 1) name and FILES.RA path, for a program that needs the
// area table without the whole description.
std::string LargeAreaName(int area);
std::string LargeAreaPath(int area);

}  // namespace sample_bbs
