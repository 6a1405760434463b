// The inside of the settings (src/felles/innstillinger.hpp): the record as a JSON object, and the file
// under a given folder, for innstillinger.cpp and its test only.
#pragma once

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "src/felles/innstillinger.hpp"

namespace tarvo {

inline constexpr std::string_view INNSTILLINGER_FILNAVN = "innstillinger.json";

// The record as an ordered JSON object, keys in field order.
nlohmann::ordered_json innstillinger_til_json(const Innstillinger& inn);

// The file's path in the application folder `mappe`; creates the folder (0700) and its parents first (a
// failure there is ignored and shows up at the write). None when there is no application folder.
std::optional<std::filesystem::path> innstillinger_sti(const std::optional<std::filesystem::path>& mappe);

// The record from the file in `mappe`, or the defaults when there is no folder, no file, or the file is not
// a valid record. Never fails. A file that is there but not a valid record (empty, cut short, not JSON, a
// key twice), or larger than MAKS_LITEN_FIL (not read), is set aside as "innstillinger.json.skadet-{ms}"
// with one log line, so that the next save does not write the defaults over it. One that is there and
// cannot be read is left as it is, told in one log line, and no save of this run writes over it (they
// answer why). A missing file is no fault: nothing is logged.
Innstillinger les_innstillinger_fra(const std::optional<std::filesystem::path>& mappe);

// Writes the record to the file in `mappe`: to a temporary file in the same folder, flushed to disk, then
// renamed over the old file, so a crash or a full disk never leaves half a file. Errors: "kan ikke finne
// config-mappa" without a folder, else the system's text of the failed step.
std::expected<void, std::string> skriv_innstillinger_til(const std::optional<std::filesystem::path>& mappe,
                                                         const Innstillinger& inn);

}  // namespace tarvo
