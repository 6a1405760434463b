// The inside of download tracking (src/faner/download_com.hpp): the status text, the file name, the log line,
// the handler's record and its steps, for download_com.cpp and its test only.
#pragma once

#include "src/faner/download_com.hpp"

namespace tarvo {

// The status text of the web engine's download state: 0 "in_progress", 1 "interrupted" (a pause or a
// cancel included), 2 "completed", anything else "unknown".
std::string_view status_tekst(int tilstand);

// `filnavn_fra_sti`: the last plain name of a path ("/" separates; empty and "." components are skipped,
// so a trailing separator gives the last folder's name). An empty path, a bare root and a path ending in
// ".." come back whole.
std::string filnavn_fra_sti(std::string_view sti);

// "[download][{id}] startet: {uri cut to 80 bytes at a character boundary} -> {sti}".
std::string download_startet_linje(std::uint64_t id, std::string_view uri, std::string_view sti);

// The next download gets id 1 again, as the first of a run does: for a test binary whose cases each play a
// run of their own. Any thread.
void begynn_download_ider_paa_nytt();

// What a tab's download handler holds, copied into it at registration.
struct DownloadKontekst {
  shell::App app;
  std::shared_ptr<DownloadInfoKart> info_kart;
  std::shared_ptr<SendOpKart> sendop_kart;
  std::uint32_t fane_id = 0;
};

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
