// Replacing a small file whole, so that a crash, a full disk or a second writer never leaves half of it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

// Writes `innhold` to a temporary file in the folder of `sti`, flushes it to disk and renames it over `sti`.
// On failure the old file is untouched, the temporary file removed, and the error is the system's text of
// the step that failed.
std::expected<void, std::string> skriv_filen_trygt(const std::filesystem::path& sti,
                                                   std::string_view innhold);

}  // namespace tarvo
