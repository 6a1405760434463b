// The download commands: list this run's downloads, pause, resume and cancel a running one, remove a record,
// open the downloaded file or show it in the file manager, and open the downloads page as a tab.
//
// Threads: the commands are synchronous and run on the main thread, where the download operations must be
// called; `apne_downloads_fane` hands its window work to a task. Each command holds at most one map lock.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "src/felles/download_info.hpp"

namespace tarvo {

// The answer to a download id that has no record or no live operation.
inline constexpr const char* UKJENT_DOWNLOAD_ID = "ukjent download-id";

// `hent_downloads`: copies of every record, the latest `start_tid` first (stable for equal times). A broken
// lock gives an empty list; never fails.
std::vector<DownloadInfo> hent_downloads(const shell::App& app);

// `pause_download`, `fortsett_download`, `avbryt_download`: pause, resume or cancel the live operation of
// `id`, under the lock of `SendOpKart`. No record changes here: the engine's next notification brings the new
// state. Errors: "ukjent download-id", the broken-lock text, the engine's failure text.
std::expected<void, std::string> pause_download(std::uint64_t id, const shell::App& app);
std::expected<void, std::string> fortsett_download(std::uint64_t id, const shell::App& app);
std::expected<void, std::string> avbryt_download(std::uint64_t id, const shell::App& app);

// `fjern_download`: forgets the record and the operation of `id` (the download itself goes on) and sends
// "download-fjernet" {"id"} to every page, also for an unknown id. A broken lock skips that map.
void fjern_download(std::uint64_t id, const shell::App& app);

// `apne_download`: opens the file of `id` with the desktop's opener; `vis_download_i_explorer` shows it in
// the desktop's file manager. Neither looks at the status or whether the file exists. The path goes to the
// opener as one argument, never through a shell. Errors: "ukjent download-id", the broken-lock text, the
// reason the opener could not be started.
std::expected<void, std::string> apne_download(std::uint64_t id, const shell::App& app);
std::expected<void, std::string> vis_download_i_explorer(std::uint64_t id, const shell::App& app);

// `apne_downloads_fane`: starts `apne_downloads_fane_oppgave` for the calling window and answers at once.
void apne_downloads_fane(const shell::Window& vindu, const shell::App& app);
// Opens (or finds) the window's downloads tab and makes it the active one; a failure to open it is logged
// "[downloads] feil: {}". Any thread but the main one (it waits for the web view).
void apne_downloads_fane_oppgave(const shell::App& app, const std::string& vindu);

}  // namespace tarvo
