// Where a download is written: the name the engine suggests, made safe and unique in the download folder the
// way Chromium does it ("report.pdf", then "report (1).pdf" … "report (100).pdf"), so no download ever writes
// over an existing file or over another download of this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace shell::core {

// The longest download name, in bytes: the usual Linux file systems take names of 255 bytes, and the engine
// writes a running download as "{name}.crdownload", 11 bytes more, so a longer name fails at once.
inline constexpr std::size_t DOWNLOAD_NAME_MAX_BYTES = 255 - 11;

// The extension the counter goes before: from the last dot of the name, or from the one before it for the
// common double extensions (".tar.gz", ".tar.bz2", ".tar.xz", …: a final "gz", "xz", "bz2", "bz" or "z" after
// a part of 1 to 4 characters). A dot that begins the name starts no extension (".bashrc" has none, ".tar.gz"
// has ".gz"). "" when the name has no such dot.
std::string_view download_extension(std::string_view name);

// A name that is safe to show and to write: every control character (C0, DEL, C1), every bidirectional
// format character (marks, embeddings, overrides, isolates), the line and paragraph separators, every
// zero-width character (space, non-joiner, joiner, word joiner, no-break space) and every byte that is not
// part of valid UTF-8 becomes "_"; a name longer than DOWNLOAD_NAME_MAX_BYTES is cut at a character boundary
// before its extension, which it keeps.
std::string safe_download_name(std::string_view name);

// `name` with " (n)" inserted before its extension, its stem cut so the whole stays within
// DOWNLOAD_NAME_MAX_BYTES.
std::string numbered_name(std::string_view name, int n);

// The file name to use in `directory` for the suggested `name`: the safe form of `name` when `taken` says no,
// else the first free numbered name from 1 to 100, else the name with " - {timestamp}" before its extension
// (milliseconds since the epoch, `now_ms`). `taken` is asked for full paths. A suggestion that holds a
// folder part keeps only its last component; an empty one, ".", ".." or "/" becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& directory, std::string_view name,
                                           const std::function<bool(const std::filesystem::path&)>& taken,
                                           std::int64_t now_ms);

// The names this run's downloads hold beyond what the disk shows. A download holds its name while it runs (its
// file may not exist yet); one the program keeps a record of holds it for the rest of the run, since the
// record goes on naming that path after a cancel has deleted the file, and a second download written there
// would have two records share one file.
class DownloadNameReservations {
 public:
  void reserve(const std::filesystem::path& path, bool recorded);
  void finished(const std::filesystem::path& path);
  bool reserved(const std::filesystem::path& path) const;

 private:
  std::set<std::filesystem::path> running_;
  std::set<std::filesystem::path> recorded_;
};

}  // namespace shell::core
