/*
 * Creates the application folder with owner-only permissions, or tightens the one that is there,
 * and then looks at the picture folder inside it. Creation runs first because tightening does
 * nothing to a missing folder.
 */
#include "src/felles/data_mappe.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "src/felles/logg.hpp"

namespace tarvo {

namespace fs = std::filesystem;

std::error_code lag_privat_mappe(const fs::path& mappe) {
  std::error_code feil;
  if (mappe.has_parent_path()) fs::create_directories(mappe.parent_path(), feil);
  if (::mkdir(mappe.c_str(), 0700) == 0) return {};
  // Saved at once, because the folder check below may change errno.
  const int feilnr = errno;
  // mkdir also gives EEXIST for a plain file, which stays an error.
  if (feilnr == EEXIST && fs::is_directory(mappe, feil)) return {};
  return std::error_code(feilnr, std::system_category());
}

void stram_inn_mappe(const fs::path& mappe) {
  struct stat st {};
  if (::stat(mappe.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if ((st.st_mode & 077) == 0) return;
  (void)::chmod(mappe.c_str(), st.st_mode & 07700);
}

void forbered_data_mappe(const fs::path& mappe) {
  (void)lag_privat_mappe(mappe);
  stram_inn_mappe(mappe);
  const fs::path bilder = mappe / "arkiv_bilder";
  std::error_code feil;
  const fs::file_status status = fs::status(bilder, feil);
  if (fs::exists(status) && !fs::is_directory(status)) {
    logg_linje("[arkiv] " + bilder.string() +
               " er ikke en mappe; arkiverte sider får ikke lagret bildene sine");
  }
}

}  // namespace tarvo
