// The program's small files (settings, session): replacing one whole, so that a crash, a full disk or a
// second writer never leaves half of it; reading one whole; and setting one aside whose content cannot be
// used, so that the next save does not destroy what the user had in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

// Writes `innhold` to a temporary file in the folder of `sti`, flushes it to disk and renames it over `sti`.
// The file is readable and writable by its owner only (0600). On failure the old file is untouched, the
// temporary file removed, and the error is the system's text of the step that failed.
std::expected<void, std::string> skriv_filen_trygt(const std::filesystem::path& sti,
                                                   std::string_view innhold);

// What reading a small file found.
struct LestFil {
  enum class Utfall {
    mangler,   // no such file
    ikke_fil,  // something else than a regular file stands there (a folder, a socket, a device)
    lesefeil,  // it could not be opened or read; `feil` is the system's text
    lest,      // `tekst` is the whole content
  };
  Utfall utfall = Utfall::mangler;
  std::string tekst;
  std::string feil;
};

// Reads the whole file at `sti` (following a symbolic link). Never blocks on a named pipe.
LestFil les_hel_fil(const std::filesystem::path& sti);

// Renames the file at `sti` to "{sti}.skadet-{ms}" beside it ("{sti}.skadet-{ms}-{n}" when that name is
// taken; an existing file is never replaced). Answers the new path, or the system's text of the failure.
std::expected<std::filesystem::path, std::string> legg_til_side(const std::filesystem::path& sti,
                                                                std::int64_t ms);

// For a file whose content the reader refused: sets it aside (legg_til_side, now) and writes one log line,
// `tagg` first, naming the copy and `folge` (what the program does instead), or, when it cannot be set
// aside, the reason.
void legg_skadet_fil_til_side(std::string_view tagg, const std::filesystem::path& sti,
                              std::string_view folge);

}  // namespace tarvo
