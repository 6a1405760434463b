// The setup hook: run once by the shell on the main thread before its event loop. Loads the settings and
// opens the browser's windows: one fresh window "main" with the new-tab page, or the windows of the saved
// session, whose tabs the restore task then reopens on the worker pool.
#pragma once

#include "shell/shell.hpp"

namespace tarvo {

// `oppsett`. Only a failure to open the fresh window is returned (the shell then ends the program).
shell::Result<void> oppsett(shell::App& app);

}  // namespace tarvo
