#include "shell/core/download_target.hpp"

#include <algorithm>
#include <array>
#include <cctype>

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

std::string with_insert(std::string_view name, std::string_view insert) {
  const std::string_view ext = download_extension(name);
  std::string out(name.substr(0, name.size() - ext.size()));
  out += insert;
  out += ext;
  return out;
}

}  // namespace

std::string_view download_extension(std::string_view name) {
  const std::size_t last = name.rfind('.');
  if (last == std::string_view::npos) return {};
  const std::string_view final_ext = name.substr(last + 1);
  if (last > 0) {
    const std::size_t before = name.rfind('.', last - 1);
    const bool double_suffix = std::ranges::any_of(
        DOUBLE_EXTENSION_SUFFIXES, [&](std::string_view s) { return equals_ascii_nocase(final_ext, s); });
    if (double_suffix && before != std::string_view::npos && last - before > 1 && last - before <= 5) {
      return name.substr(before);
    }
  }
  return name.substr(last);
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
  const auto candidate = directory / base;
  if (!taken(candidate)) return candidate;
  for (int n = 1; n <= 100; ++n) {
    auto numbered = directory / numbered_name(base, n);
    if (!taken(numbered)) return numbered;
  }
  return directory / with_insert(base, " - " + std::to_string(now_ms));
}

}  // namespace shell::core
