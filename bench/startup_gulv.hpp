// The floor of the start-up measurement: a bare Qt WebEngine program, started by the bench in the same run
// and the same way as the browser (bench/startup.cpp), to which the browser's figures are compared.
//
// It does what any Qt WebEngine program must do to show a small page of its own, and nothing more: registers
// one local scheme before QApplication (secure and local, as the browser's), makes QApplication and one
// profile kept on disk in the run's fresh XDG folders, shows one frameless window of the size of "main" and,
// on its first expose, makes one web view filling it that loads a small page served by a scheme handler
// from memory. The page's script asks a native object for an answer over QWebChannel (the script injected
// at document creation, as the browser injects its page API): the floor's equivalent of the chrome's first
// `hent_state` answer, the page running its script and a round trip to the native side.
//
// It inherits the environment of the bench (the web engine's sandbox variable included) and takes the
// browser's speed-relevant choices: the `-platform xcb` argument, shared OpenGL contexts, the same
// QTWEBENGINE_CHROMIUM_FLAGS, and the scene graph's drawing (QT_QUICK_BACKEND) that the browser chose in the
// run before, which the bench hands over in the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarvo::bench {

// Nanoseconds of the monotonic clock, which all processes of the machine share.
inline std::int64_t naa_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The floor's time stamps, in the order printed.
//   main       the program's entry reached (the libraries are loaded)
//   plattform  QApplication and the profile made (the web engine started)
//   vindu      the window first exposed
//   side       the page's load finished
//   svar       the page's script reached the native object over QWebChannel and is answered
inline constexpr const char* GULV_NAVN[] = {"main", "plattform", "vindu", "side", "svar"};
enum GulvPunkt : std::size_t { G_MAIN, G_PLATTFORM, G_VINDU, G_SIDE, G_SVAR, G_ANTALL };
static_assert(std::size(GULV_NAVN) == G_ANTALL);

// The floor's measuring mode, in a process of its own: prints one line of G_ANTALL stamps (0: not reached
// within a minute) to standard output and returns 0, or 101 when QApplication or the page cannot start.
int gulv_kjoring(double bredde, double hoyde);

}  // namespace tarvo::bench
