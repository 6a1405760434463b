// Where a download is written: the name the engine suggests, made unique in the download folder the way
// Chromium does it ("report.pdf", then "report (1).pdf" … "report (100).pdf"), so no download ever writes
// over an existing file or over another download of this run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace shell::core {

// The extension the counter goes before: from the last dot of the name, or from the one before it for the
// common double extensions (".tar.gz", ".tar.bz2", ".tar.xz", …: a final "gz", "xz", "bz2", "bz" or "z" after
// a part of 1 to 4 characters). "" when the name has no dot.
std::string_view download_extension(std::string_view name);

// `name` with " (n)" inserted before its extension.
std::string numbered_name(std::string_view name, int n);

// The file name to use in `directory` for the suggested `name`: `name` itself when `taken` says no, else
// the first free numbered name from 1 to 100, else the name with " - {timestamp}" before its extension
// (milliseconds since the epoch, `now_ms`). `taken` is asked for full paths. A suggestion that holds a
// folder part keeps only its last component; an empty one, ".", ".." or "/" becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& directory, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& taken,
                                           std::int64_t now_ms);

}  // namespace shell::core
