// The program's small files (settings, session): replacing one whole, so that a crash, a full disk or a
// second writer never leaves half of it; reading one whole; and setting one aside whose content cannot be
// used, so that the next save does not destroy what the user had in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The largest settings or session file the program reads. Far above any real one (a session of a thousand
// tabs with long addresses is a few megabytes), so that a file grown by a fault cannot hold the start for
// a minute or take the machine's memory.
inline constexpr std::uint64_t MAKS_LITEN_FIL = std::uint64_t{64} << 20;

// Writes `innhold` to a temporary file in the folder of `sti`, flushes it to disk and renames it over `sti`.
// The file is readable and writable by its owner only (0600). On failure the old file is untouched, the
// temporary file removed, and the error is the system's text of the step that failed. A file kept from
// writing (`hold_urort`) is not written: the error is the reason given there.
std::expected<void, std::string> skriv_filen_trygt(const std::filesystem::path& sti,
                                                   std::string_view innhold);

// Keeps `sti` from every write of this run (`skriv_filen_trygt` answers `grunn`): for a file that is there
// but could not be read, whose content the program never saw and must not replace. For the rest of the
// process; any thread.
void hold_urort(const std::filesystem::path& sti, std::string grunn);
// The reason `sti` is kept from writing, or none.
std::optional<std::string> holdt_urort(const std::filesystem::path& sti);

// What reading a small file found.
struct LestFil {
  enum class Utfall {
    mangler,   // no such file
    ikke_fil,  // something else than a regular file stands there (a folder, a socket, a device)
    lesefeil,  // it could not be opened or read; `feil` is the system's text
    for_stor,  // larger than the bound: not read (`tekst` empty)
    lest,      // `tekst` is the whole content
  };
  Utfall utfall = Utfall::mangler;
  std::string tekst;
  std::string feil;
};

// Reads the whole file at `sti` (following a symbolic link), when it holds at most `maks` bytes: a larger
// one is not read at all (its size is known before), nor one that grows past `maks` while it is read.
// Never blocks on a named pipe.
LestFil les_hel_fil(const std::filesystem::path& sti, std::uint64_t maks = MAKS_LITEN_FIL);

// Renames the file at `sti` to "{sti}.skadet-{ms}" beside it ("{sti}.skadet-{ms}-{n}" when that name is
// taken; an existing file is never replaced). Answers the new path, or the system's text of the failure.
std::expected<std::filesystem::path, std::string> legg_til_side(const std::filesystem::path& sti,
                                                                std::int64_t ms);

// For a file whose content the reader refused, or that is too large to be read: sets it aside
// (legg_til_side, now) and writes one log line, `tagg` first, naming the copy and `folge` (what the program
// does instead), or, when it cannot be set aside, the reason.
void legg_skadet_fil_til_side(std::string_view tagg, const std::filesystem::path& sti, std::string_view folge,
                              LestFil::Utfall utfall = LestFil::Utfall::lest);

// What a reader of a settings or session file does with what `les_hel_fil` found when it is not a text to
// read: a file too large is set aside (legg_skadet_fil_til_side); one that is there and could not be read
// is kept from every write of this run (hold_urort) and told in one log line, `tagg` first, with `folge`.
// Nothing for a missing file, nor for something that is no file (the caller tells that its own way).
void ta_hand_om_ulest_fil(std::string_view tagg, const std::filesystem::path& sti, const LestFil& lest,
                          std::string_view folge);

}  // namespace tarvo
