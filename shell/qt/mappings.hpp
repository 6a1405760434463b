// Qt's numbers turned into WebView2's, so the program's tables keep their values. Pure functions; no widget
// or engine is needed to call them.
#pragma once

#include <cstdint>

#include "shell/types.hpp"

namespace shell::qt {

// QWebEngineUrlRequestInfo::ResourceType → WebView2's resource context.
ResourceContext resource_context(int qt_resource_type);

// QWebEngineDownloadRequest::DownloadState and isPaused() → WebView2's download state number.
int download_state(int qt_download_state, bool paused);

// A key event as the application-wide filter sees it.
struct KeyInput {
  int key = 0;           // Qt::Key
  bool press = true;     // KeyPress, else KeyRelease
  bool control = false;  // modifiers at this event
  bool shift = false;
  bool alt = false;
  bool keypad = false;          // Qt::KeypadModifier
  std::uint32_t scan_code = 0;  // nativeScanCode(): on xcb the X keycode (evdev code + 8)
};

struct KeyMapped {
  KeyEventKind kind = KeyEventKind::key_down;
  std::uint32_t virtual_key = 0;  // 0: no Windows key for it
};

KeyMapped map_key(const KeyInput& input);

}  // namespace shell::qt
