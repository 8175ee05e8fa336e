/*
 * Declares the help and version texts, which usage.cpp defines.
 */
#pragma once

#include <string_view>

namespace quivread {

extern const std::string_view kUsage;
extern const std::string_view kVersion;

}  // namespace quivread
