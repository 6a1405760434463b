// The setup hook: run once by the shell on the main thread before its event loop. Loads the settings and
// opens the browser's windows: one fresh window "main" with the new-tab page, or the windows of the saved
// session, whose tabs the restore task then reopens on the worker pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace tarvo {

// One saved window that was rebuilt: its new label, its saved addresses and its saved active index.
struct GjenopprettVindu {
  std::string etikett;
  std::vector<std::string> faner;
  std::uint64_t aktiv = 0;
};

// `oppsett`. Only a failure to open the fresh window is returned (the shell then ends the program).
shell::Result<void> oppsett(shell::App& app);

// `gjenopprett_faner`: for each window in order, opens its saved addresses (a failing one is passed over),
// the new-tab page when none opened, shows the saved active tab (the first when the index is out of range),
// and at the end clears AppState::gjenoppretter. Runs to the end in one pass.
void gjenopprett_faner(const shell::App& app, std::vector<GjenopprettVindu> liste);

}  // namespace tarvo
