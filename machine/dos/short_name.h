#pragma once
// The names DOS shows for host files. A host name that is an 8.3 name is
// shown upper-cased; any other (a long name, blanks, bytes above 127) is
// shown by a short name mangled from it, the way DOS and Samba show long
// names: the first five characters DOS allows, "~", two characters of a hash
// of the whole name and the first three of its extension
// ("A Long Name Program v2.zip" -> "ALONG~D6.ZIP"). The hash makes the name
// the same on every run whatever else the directory holds, so a name a
// caller took home in a packet still finds its file later.

#include <optional>
#include <string>
#include <string_view>

namespace machine {

// The name as DOS on a FAT volume reports it (upper-cased), or nullopt when
// the host name is no 8.3 name: a base of 1 to 8 and an extension of up to 3
// of the characters DOS allows (letters, digits and ! # $ % & ' ( ) - @ ^ _
// ` { } ~; no blanks, no bytes above 127).
std::optional<std::string> dos_short_name(std::string_view host_name);
// The mangled short name of a host name, whatever the name.
std::string dos_mangled_name(std::string_view host_name);
// dos_short_name when there is one, else dos_mangled_name.
std::string dos_name_of(std::string_view host_name);
// Whether a DOS name has the mangled form (a "~" in its base).
bool looks_mangled(std::string_view dos_name);

}  // namespace machine
