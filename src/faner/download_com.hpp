// Download tracking: every download a tab's web view starts gets a process-wide id, a `DownloadInfo` record
// in `DownloadInfoKart` and its live operation in `SendOpKart`, and every local page hears of it through
// "download-startet" and "download-oppdatert". Nothing is saved: the records last for one run.
//
// Threads: everything here runs on the main thread (the web engine raises the download notifications
// there, and the registration is handed to it). Each map is locked for one step at a time, never both at
// once, and never while an event is sent or a line is logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/felles/download_info.hpp"
#include "src/felles/state.hpp"
#include "src/felles/tid.hpp"

namespace tarvo {

// `DOWNLOAD_TELLER`: the next download id. Each new download takes the value and adds 1 in one atomic
// step, so the first download of a run has id 1 and ids are never reused.
inline std::atomic<std::uint64_t> DOWNLOAD_TELLER{1};

// The event names and the payload of the removal event ({"id": the download id}).
inline constexpr std::string_view DOWNLOAD_STARTET = "download-startet";
inline constexpr std::string_view DOWNLOAD_OPPDATERT = "download-oppdatert";
inline constexpr std::string_view DOWNLOAD_FJERNET = "download-fjernet";

// The status text of the web engine's download state: 0 "in_progress", 1 "interrupted" (a pause or a
// cancel included), 2 "completed", anything else "unknown".
std::string_view status_tekst(int tilstand);

// `filnavn_fra_sti`: the last plain name of a path ("/" separates; empty and "." components are skipped,
// so a trailing separator gives the last folder's name). An empty path, a bare root and a path ending in
// ".." come back whole.
std::string filnavn_fra_sti(std::string_view sti);

// "[download][{id}] startet: {uri cut to 80 bytes at a character boundary} -> {sti}".
std::string download_startet_linje(std::uint64_t id, std::string_view uri, std::string_view sti);

// What a tab's download handler holds, copied into it at registration.
struct DownloadKontekst {
  shell::App app;
  std::shared_ptr<DownloadInfoKart> info_kart;
  std::shared_ptr<SendOpKart> sendop_kart;
  std::uint32_t fane_id = 0;
};

// `registrer_download_com`: asks the shell to attach the download handler to the tab's web view on the main
// thread. A refusal (the web view is gone) is dropped: that tab records no downloads. Any thread.
void registrer_download_com(const shell::WebView& webview, std::uint32_t fane_id,
                            std::shared_ptr<DownloadInfoKart> info_kart,
                            std::shared_ptr<SendOpKart> sendop_kart, const shell::App& app);
// The same with the maps from the managed state; an application without them (a harness of the tab code)
// has tabs without download tracking.
void registrer_download_com(const shell::App& app, const shell::WebView& webview, std::uint32_t fane_id);

// `koble_download_starting`: attaches `paa_download_starting`; a failure is logged as
// "[download-com][{tab}] add_DownloadStarting: {error}". Main thread.
void koble_download_starting(shell::NativeWebView& native, DownloadKontekst kontekst);

// `paa_download_starting`: records a new download (id, record, operation), follows its changes, announces
// it and logs it. The download goes on as the engine proposed it. Main thread.
shell::Result<void> paa_download_starting(const DownloadKontekst& kontekst,
                                          const shell::DownloadOperation& op);

// `oppdater_download`: refreshes the record `id` from its operation (bytes received, status, path and file
// name; the expected size only while it was unknown) and sends "download-oppdatert" with it. A removed
// record stays removed and nothing is sent. Main thread.
void oppdater_download(const shell::DownloadOperation& op, std::uint64_t id, DownloadInfoKart& info_kart,
                       const shell::App& app);

}  // namespace tarvo
