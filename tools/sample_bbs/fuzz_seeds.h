#pragma once
// Seed inputs for the fuzz targets, taken from a sample BBS: DIR/<target>/
// holds the files of the sample that the target reads (fuzz/<target>_fuzz.cpp
// says what its input is).

#include <filesystem>

namespace sample_bbs {

// Writes a sample BBS into dir/bbs and the seeds beside it.
void WriteFuzzSeeds(const std::filesystem::path& dir);

}  // namespace sample_bbs
