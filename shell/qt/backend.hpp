// The real backend: Qt 6 Widgets, Qt WebEngine and Qt WebChannel.
#pragma once

#include <memory>

#include "shell/backend.hpp"

namespace shell::qt {

struct Options {
  bool off_the_record = false;  // keep no profile data on disk (tests)
};

// A backend for AppBuilder::run. It creates QApplication and the web engine's profile itself (the local
// scheme is registered first, the xcb platform is asked for, our Chromium switches are appended to
// QTWEBENGINE_CHROMIUM_FLAGS), in prepare() or else at the start of run, on the thread that calls run.
std::unique_ptr<Backend> make_backend(Options options = {});

}  // namespace shell::qt
