// The application folder as the program keeps it: private to the user. It holds the history, the
// bookmarks with their archived pages, the open tabs' addresses and the web engine's cookies, so it is
// made readable by its owner only (0700), as browsers keep their profiles, and so are the folders the
// program makes inside it. On a machine whose home folders are open to every local user, anything
// looser would let them read it all.
#pragma once

#include <filesystem>
#include <system_error>

namespace tarvo {

// Makes the folder `mappe` when it is missing: its missing parents as usual, the folder itself 0700.
// An existing folder is left as it is. The error is the system's (none when the folder is there).
std::error_code lag_privat_mappe(const std::filesystem::path& mappe);

// Takes every permission of the group and of others away from the existing folder `mappe` (an earlier
// version made it 0755). Nothing else changes; errors are ignored (a folder of another owner, a read-only
// file system).
void stram_inn_mappe(const std::filesystem::path& mappe);

// At start, before anything reads or writes in the application folder `mappe`: makes it private
// (lag_privat_mappe, stram_inn_mappe), and tells in one log line when the archive's picture folder
// "arkiv_bilder" is something else than a folder, since no snapshot could then keep its pictures.
void forbered_data_mappe(const std::filesystem::path& mappe);

}  // namespace tarvo
