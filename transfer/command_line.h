#pragma once
// The transfer programs' command lines, built from DL_COM and UL_COM.

#include <string>
#include <string_view>

namespace transfer {

// `text` with its first `placeholder` replaced by `value`; unchanged when the
// placeholder does not occur.
std::string ReplaceFirst(std::string text, std::string_view placeholder, std::string_view value);

// DL_COM with the first "$1" replaced by the COM port number, then the first
// "$2" of the result by the packet path (given ready for the command line).
std::string DownloadCommand(std::string_view dl_com, int com_port, std::string_view packet_path);

// UL_COM with the first "$1" replaced by a blank and the COM port number.
std::string UploadCommand(std::string_view ul_com, int com_port);

// The command run in `directory` (a host path ready for the command line),
// and not at all when the shell cannot go there: the receiver writes what
// the caller sends into its current directory.
std::string InDirectory(std::string_view directory, std::string_view command);

}  // namespace transfer
