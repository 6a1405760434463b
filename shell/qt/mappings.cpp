#include "shell/qt/mappings.hpp"

#include <Qt>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineUrlRequestInfo>

namespace shell::qt {

ResourceContext resource_context(int type) {
  using I = QWebEngineUrlRequestInfo;
  switch (type) {
    case I::ResourceTypeMainFrame:
    case I::ResourceTypeSubFrame:
    case I::ResourceTypeNavigationPreloadMainFrame:
    case I::ResourceTypeNavigationPreloadSubFrame:
      return ResourceContext::document;
    case I::ResourceTypeStylesheet:
      return ResourceContext::stylesheet;
    case I::ResourceTypeImage:
    case I::ResourceTypeFavicon:
      return ResourceContext::image;
    case I::ResourceTypeMedia:
      return ResourceContext::media;
    case I::ResourceTypeFontResource:
      return ResourceContext::font;
    // A worker's main script is a script to the filter lists.
    case I::ResourceTypeScript:
    case I::ResourceTypeWorker:
    case I::ResourceTypeSharedWorker:
    case I::ResourceTypeServiceWorker:
      return ResourceContext::script;
    // The engine reports fetch() as XHR; both end as "xhr" in the program's table anyway.
    case I::ResourceTypeXhr:
      return ResourceContext::xml_http_request;
    case I::ResourceTypeWebSocket:
      return ResourceContext::websocket;
    case I::ResourceTypePing:
      return ResourceContext::ping;
    case I::ResourceTypeCspReport:
      return ResourceContext::csp_violation_report;
    default:
      return ResourceContext::other;
  }
}

int download_state(int state, bool paused) {
  switch (state) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
      // The engine keeps a paused download "in progress"; WebView2 calls it interrupted.
      return paused ? 1 : 0;
    case QWebEngineDownloadRequest::DownloadCompleted:
      return 2;
    case QWebEngineDownloadRequest::DownloadCancelled:
    case QWebEngineDownloadRequest::DownloadInterrupted:
      return 1;
  }
  return 3;
}

namespace {

// X keycodes of the US layout's digit row and letters: Windows gives the Latin key of the position whatever
// the layout, so Ctrl+T stays Ctrl+T on a Cyrillic layout and Ctrl+1 on AZERTY.
std::uint32_t vk_from_scan_code(std::uint32_t code) {
  if (code >= 10 && code <= 18) return '1' + (code - 10);
  if (code == 19) return '0';
  static constexpr char kRow1[] = "QWERTYUIOP";
  static constexpr char kRow2[] = "ASDFGHJKL";
  static constexpr char kRow3[] = "ZXCVBNM";
  if (code >= 24 && code <= 33) return static_cast<std::uint32_t>(kRow1[code - 24]);
  if (code >= 38 && code <= 46) return static_cast<std::uint32_t>(kRow2[code - 38]);
  if (code >= 52 && code <= 58) return static_cast<std::uint32_t>(kRow3[code - 52]);
  return 0;
}

}  // namespace

KeyMapped map_key(const KeyInput& in) {
  KeyMapped out;
  if (in.press) {
    out.kind = in.alt ? KeyEventKind::system_key_down : KeyEventKind::key_down;
  } else {
    out.kind = in.alt ? KeyEventKind::system_key_up : KeyEventKind::key_up;
  }
  const int k = in.key;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    out.virtual_key = in.keypad ? 0x60 + static_cast<std::uint32_t>(k - Qt::Key_0)
                                : static_cast<std::uint32_t>(k);  // '0'..'9' share their values
  } else if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    out.virtual_key = static_cast<std::uint32_t>(k);  // 'A'..'Z' share their values
  } else if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
    out.virtual_key = 0x70 + static_cast<std::uint32_t>(k - Qt::Key_F1);
  } else if (k == Qt::Key_Left) {
    out.virtual_key = 0x25;
  } else if (k == Qt::Key_Up) {
    out.virtual_key = 0x26;
  } else if (k == Qt::Key_Right) {
    out.virtual_key = 0x27;
  } else if (k == Qt::Key_Down) {
    out.virtual_key = 0x28;
  } else if (!in.keypad) {
    out.virtual_key = vk_from_scan_code(in.scan_code);
  }
  return out;
}

}  // namespace shell::qt
