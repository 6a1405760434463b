// Download tracking: every download a tab's web view starts gets a process-wide id, a `DownloadInfo` record
// in `DownloadInfoKart` and its live operation in `SendOpKart`, and every local page hears of it through
// "download-startet" and "download-oppdatert". Nothing is saved: the records last for one run.
//
// Threads: everything here runs on the main thread (the web engine raises the download notifications
// there, and the registration is handed to it). Each map is locked for one step at a time, never both at
// once, and never while an event is sent or a line is logged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "src/felles/download_info.hpp"
#include "src/felles/state.hpp"
#include "src/felles/tid.hpp"

namespace tarvo {

// The event names and the payload of the removal event ({"id": the download id}).
inline constexpr std::string_view DOWNLOAD_STARTET = "download-startet";
inline constexpr std::string_view DOWNLOAD_OPPDATERT = "download-oppdatert";
inline constexpr std::string_view DOWNLOAD_FJERNET = "download-fjernet";

// `registrer_download_com`: asks the shell to attach the download handler to the tab's web view on the main
// thread. A refusal (the web view is gone) is dropped: that tab records no downloads. Any thread.
void registrer_download_com(const shell::WebView& webview, std::uint32_t fane_id,
                            std::shared_ptr<DownloadInfoKart> info_kart,
                            std::shared_ptr<SendOpKart> sendop_kart, const shell::App& app);
// The same with the maps from the managed state; an application without them (a harness of the tab code)
// has tabs without download tracking.
void registrer_download_com(const shell::App& app, const shell::WebView& webview, std::uint32_t fane_id);

}  // namespace tarvo
