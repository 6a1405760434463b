// The platform layer: windows, web views, events, tasks and the main thread, as the program sees them.
// Rules and backends: shell/README.md.
#pragma once

#include "shell/app.hpp"      // IWYU pragma: export
#include "shell/handles.hpp"  // IWYU pragma: export
#include "shell/native.hpp"   // IWYU pragma: export
#include "shell/types.hpp"    // IWYU pragma: export
