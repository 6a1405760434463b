// Start-up: everything from the process entry to the shell's event loop.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace adblock {
class Engine;
}
namespace kontekst {
struct Context;
}

namespace tarvo {

// The three embedded filter lists in the order they are added: our own Norwegian list, EasyList,
// EasyPrivacy.
std::array<std::string_view, 3> innebygde_lister();

// The line that reports the engine build: "[adblock] motor bygd på {seconds, two decimals}s".
std::string motor_bygd_linje(std::chrono::nanoseconds varighet);

// Builds the filter Engine from `lister` (in that order, optimised) and logs the time it took. Any thread.
std::shared_ptr<adblock::Engine> bygg_motor(std::span<const std::string_view> lister);

// The shell's builder around a built engine with, in this order, the managed state Laas<AppState> (empty),
// adblock::Engine (`motor`), Laas<Innstillinger> (defaults), FaneUrlKart, BlokkertTellingKart,
// BlokkertListeKart, DownloadInfoKart, SendOpKart (all empty), the command router, the setup hook, and a new
// window for each later start that hands itself over to this one.
shell::AppBuilder bygg_app_med(std::shared_ptr<adblock::Engine> motor);

// Start-up up to the hand-over: bygg_app_med(bygg_motor(lister)). Cannot fail.
shell::AppBuilder bygg_app(std::span<const std::string_view> lister);

// The line written when the browser switches the web engine's sandbox off because it runs as root.
inline constexpr std::string_view ROOT_SANDKASSE_LINJE =
    "[tarvonett] running as root: the web engine's sandbox is off, since it cannot run as root; start the "
    "browser as an ordinary user to keep it on (QTWEBENGINE_DISABLE_SANDBOX=1 switches it off without this "
    "line)";

// Whether the web engine's sandbox must be switched off for the engine to start at all: the process runs as
// root (real user `uid` or effective user `euid` 0) and QTWEBENGINE_DISABLE_SANDBOX is not set (`variabel`
// is its value, nullptr when it is unset; any value set is the user's own choice and is left alone).
bool sandkasse_maa_av(unsigned uid, unsigned euid, const char* variabel);

// Before the platform starts, in the process entry: when sandkasse_maa_av holds for this process, sets
// QTWEBENGINE_DISABLE_SANDBOX=1 and logs ROOT_SANDKASSE_LINJE. As an ordinary user nothing happens.
void sandkasse_av_som_root();

// The whole of start-up: first the backend's hand-over, by which a start on an application folder that
// another process of the program holds asks that one for a new window and ends (its exit code is returned);
// then bygg_app over the embedded lists, the engine built on a worker while this thread
// runs the backend's preparation (the platform's own start), then the application Context generated on a
// thread with an 8 MiB stack, then the shell's run on `backend` on this thread until the event loop ends.
// Returns the process's exit code: the loop's, or 101 when the Context or the shell failed before the loop
// (a diagnostic line is written first; no window has been shown).
// `tilpass_kontekst`, when given, changes the Context before the shell gets it (tests point the release
// manifest at a loopback port with it).
int run(std::unique_ptr<shell::Backend> backend,
        const std::function<void(kontekst::Context&)>& tilpass_kontekst = {});

}  // namespace tarvo
