// What a killed run left behind, cleared away at the next start on a worker (start-up does not wait for the
// file system): the temporary files of the settings and of the session that a write did not rename into
// place, and the archive's interrupted picture stores, old picture folders and the folders of bookmarks
// that no longer exist (src/bibliotek/arkiv_lagring.hpp). Only names of the forms the program writes are
// touched.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/shell.hpp"

namespace tarvo {

// Called once by the setup hook, after the bookmark database is opened. The archive is cleared only when
// that database is open for writing (read-only or absent, it cannot tell which folders it names); the
// snapshot stores of this run wait for that part to end.
void rydd_ved_start(const shell::App& app);

// Removes the regular files named "{filnavn}.tmp-" and six letters or digits (the temporary files of
// `skriv_filen_trygt`) in `mappe` last written before `eldre_enn` (a write of this run is never touched).
// Errors are ignored.
void fjern_halvskrevne_filer(const std::filesystem::path& mappe, std::string_view filnavn,
                             std::filesystem::file_time_type eldre_enn);

}  // namespace tarvo
