#pragma once
// The lines of ours that tell a sysop in words why the door stopped: on
// standard error ("quivdoor: ...") and, for the error exit, in the BBS log.

#include <exception>
#include <string>
#include <string_view>

#include "machine/dos/files.h"

namespace door {

inline constexpr std::string_view kDiagnosisPrefix = "quivdoor: ";

// What failed, in words: "C:\QUIV\USERS.DAT (/srv/bbs/quiv/USERS.DAT): no
// such file" for a failure that concerns a file, else the failure's message.
std::string FailureWords(const std::exception& failure);
// A DOS path, the host file it names (as far as it resolves) and what is
// wrong with it, in the same form.
std::string FileProblem(const machine::Dos& dos, std::string_view dos_path, std::string_view cause);
// Why a file that find-first does not report is missing.
std::string MissingFileProblem(const machine::Dos& dos, std::string_view dos_path);

// "quivdoor: error 53: " + words.
std::string ErrorDiagnosis(int error_number, std::string_view words);
// The log's event text: " Error 53: " + words.
std::string ErrorLogEvent(int error_number, std::string_view words);

}  // namespace door
