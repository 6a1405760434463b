// The process-wide bookkeeping that every module reaches through the shell's managed state.
//
// `run` registers, in this order and before anything can look them up: Laas<AppState>, the Engine,
// Laas<Innstillinger>, FaneUrlKart, BlokkertTellingKart, BlokkertListeKart, DownloadInfoKart, SendOpKart.
// Reach them by type: app.state<Laas<AppState>>(), app.state<FaneUrlKart>(), ... Every one lives until the
// process ends. The five maps are shared by counted reference: a tab's handlers keep their own
// std::shared_ptr to the maps they use instead of looking them up on every event.
//
// Locking: take a lock, copy or change what you need, release it before you call a web view or a window,
// emit an event, spawn a task or touch a file. Never hold two of the program's locks at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/native.hpp"
#include "src/felles/download_info.hpp"
#include "src/felles/laas.hpp"

namespace tarvo {

// How many recently closed tabs `lukkede_faner` keeps.
inline constexpr std::size_t MAKS_LUKKEDE_FANER = 25;

// One tab's back/forward bookkeeping, kept from the navigation hook's calls alone. The tab can go back when
// `indeks` != 0 and forward when `indeks` + 1 < `lengde`.
struct FaneNav {
  std::uint64_t indeks = 0;  // position of the current page in the tab's own history
  std::uint64_t lengde = 0;  // number of entries in that history
  std::int32_t retning = 0;  // pending history move: -1 after back, +1 after forward, else 0
  bool startet = false;      // false until the tab's first navigation has been seen

  bool operator==(const FaneNav&) const = default;
};

// One browser window's tabs, under its label in AppState::vinduer. A web-page tab has an entry in all three
// maps; an internal-page tab has none in `fane_urler`.
struct VinduState {
  std::optional<std::uint32_t> aktiv;  // the active tab, none before the first tab
  std::map<std::uint32_t, std::string>
      fane_etiketter;                               // tab id -> web-view label ("fane-7", "main-settings")
  std::map<std::uint32_t, FaneNav> fane_nav;        // tab id -> back/forward bookkeeping
  std::map<std::uint32_t, std::string> fane_urler;  // tab id -> current address ("" on the new-tab page)

  bool operator==(const VinduState&) const = default;
};

// The label of a web-page tab's web view: "fane-{id}". The tabs name their views so, and the shield finds a
// tab's view by it.
std::string fane_etikett(std::uint32_t id);

// The window and tab bookkeeping of the whole process; managed as Laas<AppState>.
struct AppState {
  // Addresses of recently closed web-page tabs, oldest first, at most MAKS_LUKKEDE_FANER.
  std::vector<std::string> lukkede_faner;
  // The window whose chrome last opened the main-menu popup (menu actions go back there, to "main" without).
  std::optional<std::string> meny_opphavsvindu;
  // The window whose chrome last opened a bookmark popup.
  std::optional<std::string> bm_opphavsvindu;
  // Window label ("main", "main-{n}") -> its tabs.
  std::map<std::string, VinduState> vinduer;
  // The last tab id given out; every new tab of any kind takes fane_teller + 1, so the first id is 1.
  std::uint32_t fane_teller = 0;
  // Window counter for labels: a new window takes v, stores v + 1 and is "main" for v == 0, else
  // "main-{v+1}".
  std::uint32_t vindu_teller = 0;
  // Set while the start-up restore runs; the session file is not written meanwhile.
  bool gjenoppretter = false;

  bool operator==(const AppState&) const = default;
};

// Tab id -> the address of the page the tab shows. Written by the navigation hook, read by the shield.
class FaneUrlKart : public Laas<std::map<std::uint32_t, std::string>> {};
// Tab id -> requests blocked on the tab's current page.
class BlokkertTellingKart : public Laas<std::map<std::uint32_t, std::uint32_t>> {};
// Tab id -> hosts of the requests blocked on the tab's current page (at most 300 kept).
class BlokkertListeKart : public Laas<std::map<std::uint32_t, std::vector<std::string>>> {};
// Download id -> the download's record, for this run.
class DownloadInfoKart : public Laas<std::map<std::uint64_t, DownloadInfo>> {};

// The live download operation of the web engine. A shared handle; call it on the main thread only.
using SendOp = shell::DownloadOperation;
// Download id -> its live operation, from the download's start until `fjern_download` drops it.
class SendOpKart : public Laas<std::map<std::uint64_t, SendOp>> {};

// New, empty maps (what start-up registers).
std::shared_ptr<DownloadInfoKart> ny_downloadinfo_kart();
std::shared_ptr<SendOpKart> ny_sendop_kart();

}  // namespace tarvo
