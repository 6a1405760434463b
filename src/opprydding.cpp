#include "src/opprydding.hpp"

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>

#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/felles/innstillinger.hpp"

namespace tarvo {

namespace {
constexpr std::string_view SESSION_FILNAVN = "session.json";
}  // namespace

void fjern_halvskrevne_filer(const std::filesystem::path& mappe, std::string_view filnavn,
                             std::filesystem::file_time_type eldre_enn) {
  const std::string prefiks = std::string(filnavn) + ".tmp-";
  auto er_midlertidig = [&](std::string_view navn) {
    if (!navn.starts_with(prefiks) || navn.size() != prefiks.size() + 6) return false;
    for (const char c : navn.substr(prefiks.size())) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
  };
  std::error_code feil;
  for (std::filesystem::directory_iterator it(mappe, feil), slutt; !feil && it != slutt; it.increment(feil)) {
    if (!er_midlertidig(it->path().filename().string())) continue;
    std::error_code e;
    if (it->is_symlink(e) || !it->is_regular_file(e)) continue;
    const auto tid = it->last_write_time(e);
    if (e || tid >= eldre_enn) continue;
    std::filesystem::remove(it->path(), e);
  }
}

void rydd_ved_start(const shell::App& app) {
  const auto mappe = app.app_data_dir();
  if (!mappe) return;
  // The archive only with a database that can be written: it tells which folders are named.
  std::shared_ptr<BokmerkeDb> db = app.try_state<BokmerkeDb>();
  if (db && db->skrivebeskyttet()) db.reset();
  // The stores wait while this clean-up is under way. It ends with the task's last hold of `gang`: after
  // the archive's clean-up, and also when a step throws or the task is dropped unrun.
  ArkivRydding::Gang gang;
  if (db) {
    (void)app.manage(std::make_shared<ArkivRydding>());  // false when one is there already
    gang = app.try_state<ArkivRydding>()->begynn();
  }
  // The files are judged by time: only what is older than this run, with a margin for the file system's
  // coarser clock, so a write this run starts at once is never taken for a leftover. The archive needs no
  // such margin: its stores wait until its clean-up is done.
  // A quit stops it between two folders: the process holds the application folder until it ends, and a
  // start waiting for it should not wait for thousands of folders; the next start removes the rest.
  app.spawn([mappe = *mappe, db, gang = std::move(gang), stopp = app.ending(),
             start = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2)]() mutable {
    fjern_halvskrevne_innstillinger(mappe, start);
    fjern_halvskrevne_filer(mappe, SESSION_FILNAVN, start);
    if (db) rydd_arkiv_bilder_i(mappe, *db, stopp);
    gang.reset();
  });
}

}  // namespace tarvo
