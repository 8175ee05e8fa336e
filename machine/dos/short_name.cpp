/*
 * Derives DOS names from host names by text alone, without looking at the disk. A name that
 * already fits 8.3 is only upper-cased; for any other, dos_mangled_name joins a filtered prefix, a
 * hash and a filtered extension. The result depends on nothing but the host name, so it can be
 * worked out again at any time and compared.
 */
#include "machine/dos/short_name.h"

#include <cstdint>

namespace machine {
namespace {

constexpr std::size_t kPrefix = 5;
constexpr std::string_view kHashDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_dos_name_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Up to `count` characters DOS allows, upper-cased; blanks and dots go, any
// other character (a UTF-8 sequence counts as one) becomes "_".
std::string dos_characters(std::string_view text, std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < text.size() && result.size() < count; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '.') continue;
    if (is_dos_name_character(c)) {
      result.push_back(upper(c));
      continue;
    }
    // The first byte of a UTF-8 character gives the "_" and its continuation bytes (10xxxxxx) are
    // skipped, so C3 A9 becomes a single "_".
    result.push_back('_');
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return result;
}

// FNV-1a: small, and the same on every machine.
std::uint32_t name_hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::optional<std::string> dos_short_name(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
  // An empty base refuses names with a leading dot, such as ".profile".
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  if (dot != std::string_view::npos && extension.empty()) return std::nullopt;
  std::string result;
  for (const char c : host_name) {
    if (c != '.' && !is_dos_name_character(c)) return std::nullopt;
    result.push_back(upper(c));
  }
  // The loop lets dots through, and "A.B.C" has an extension part of just three characters, so a
  // second dot has to be refused here.
  if (extension.find('.') != std::string_view::npos) return std::nullopt;
  return result;
}

std::string dos_mangled_name(std::string_view host_name) {
  // A leading dot starts no extension (".profile").
  const std::size_t dot = host_name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view base = has_extension ? host_name.substr(0, dot) : host_name;
  std::string name = dos_characters(base, kPrefix);
  // Hashes the whole name as spelled, case included, down to 36 * 36 = 1296 values. A value of 500
  // gives 500 / 36 = 13, "D", and 500 % 36 = 32, "W". Two long names can still share a short one.
  const std::uint32_t hash = name_hash(host_name) % (kHashDigits.size() * kHashDigits.size());
  name += '~';
  name += kHashDigits[hash / kHashDigits.size()];
  name += kHashDigits[hash % kHashDigits.size()];
  if (has_extension) {
    const std::string extension = dos_characters(host_name.substr(dot + 1), 3);
    // An extension of blanks only leaves nothing, and then no dot is added either.
    if (!extension.empty()) name += "." + extension;
  }
  return name;
}

std::string dos_name_of(std::string_view host_name) {
  std::optional<std::string> short_name = dos_short_name(host_name);
  return short_name ? std::move(*short_name) : dos_mangled_name(host_name);
}

// A "~" in the extension does not count. A real 8.3 name such as "A~B.TXT" passes too, so true
// means only that the name may be mangled.
bool looks_mangled(std::string_view dos_name) {
  return dos_name.substr(0, dos_name.find('.')).find('~') != std::string_view::npos;
}

}  // namespace machine
