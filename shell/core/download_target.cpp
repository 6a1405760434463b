#include "shell/core/download_target.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "shell/text.hpp"

namespace shell::core {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr std::array<std::string_view, 5> DOUBLE_EXTENSION_SUFFIXES = {"gz", "xz", "bz2", "bz", "z"};

bool is_unsafe(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return true;                       // C0 controls (CR, LF, ESC, …) and DEL
  if (cp >= 0x80 && cp <= 0x9F) return true;                      // C1 controls
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;  // Arabic letter mark, LRM, RLM
  if (cp >= 0x202A && cp <= 0x202E) return true;                  // embeddings and overrides
  if (cp >= 0x2066 && cp <= 0x2069) return true;                  // isolates
  if (cp == 0x2028 || cp == 0x2029) return true;                  // line and paragraph separators
  // Invisible characters, which make two names that look alike differ: zero-width space, non-joiner and
  // joiner, word joiner, and the zero-width no-break space (the byte-order mark).
  if ((cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || cp == 0xFEFF) return true;
  return false;
}

// `name` with `insert` before its extension, the stem cut so the whole fits the limit. An "extension" that
// leaves no room for a stem is no extension: then the whole name is cut.
std::string with_insert(std::string_view name, std::string_view insert) {
  std::string_view ext = download_extension(name);
  std::string_view stem = name.substr(0, name.size() - ext.size());
  if (stem.size() + insert.size() + ext.size() > DOWNLOAD_NAME_MAX_BYTES) {
    if (ext.size() + insert.size() >= DOWNLOAD_NAME_MAX_BYTES) {
      stem = name;
      ext = {};
    }
    stem = shell::cut_at_char_boundary(stem, DOWNLOAD_NAME_MAX_BYTES - insert.size() - ext.size());
  }
  std::string out(stem);
  out += insert;
  out += ext;
  return out;
}

}  // namespace

std::string_view download_extension(std::string_view name) {
  const std::size_t last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return {};
  const std::string_view final_ext = name.substr(last + 1);
  const std::size_t before = name.rfind('.', last - 1);
  const bool double_suffix = std::ranges::any_of(
      DOUBLE_EXTENSION_SUFFIXES, [&](std::string_view s) { return equals_ascii_nocase(final_ext, s); });
  if (double_suffix && before != std::string_view::npos && before > 0 && last - before > 1 &&
      last - before <= 5) {
    return name.substr(before);
  }
  return name.substr(last);
}

std::string safe_download_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    char32_t cp = 0;
    const std::size_t len = shell::utf8_decode(name, cp);
    if (len == 0) {
      out += '_';
      name.remove_prefix(1);
      continue;
    }
    if (is_unsafe(cp)) {
      out += '_';
    } else {
      out.append(name.substr(0, len));
    }
    name.remove_prefix(len);
  }
  if (out.size() > DOWNLOAD_NAME_MAX_BYTES) out = with_insert(out, "");
  return out;
}

std::string numbered_name(std::string_view name, int n) {
  return with_insert(name, " (" + std::to_string(n) + ")");
}

std::filesystem::path unique_download_path(const std::filesystem::path& directory, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& taken,
                                           std::int64_t now_ms) {
  // Only a plain name may come from the page's side; never a folder part.
  std::string base = std::filesystem::path(std::string(name)).filename().string();
  if (base.empty() || base == "." || base == "..") base = "download";
  base = safe_download_name(base);
  const auto candidate = directory / base;
  if (!taken(candidate)) return candidate;
  for (int n = 1; n <= 100; ++n) {
    auto numbered = directory / numbered_name(base, n);
    if (!taken(numbered)) return numbered;
  }
  return directory / with_insert(base, " - " + std::to_string(now_ms));
}

void DownloadNameReservations::reserve(const std::filesystem::path& path, bool recorded) {
  running_.insert(path);
  if (recorded) recorded_.insert(path);
}

void DownloadNameReservations::finished(const std::filesystem::path& path) { running_.erase(path); }

bool DownloadNameReservations::reserved(const std::filesystem::path& path) const {
  return running_.contains(path) || recorded_.contains(path);
}

}  // namespace shell::core
