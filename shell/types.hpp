// Plain value types of the platform layer: coordinates, errors, the specs from which windows and web views
// are built, window events, and the WebView2 numbers the program's tables are written in.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// Rule 6: positions of windows and of the cursor are physical pixels; sizes at creation and child web-view
// bounds are logical pixels. physical = round(logical × the window's scale factor).
struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPoint&, const PhysicalPoint&) = default;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
// A rectangle on the screen in physical pixels: its top-left corner and its size.
struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};
// The part of one screen that windows may use (without panels and docks), and that screen's scale factor.
struct WorkArea {
  PhysicalRect rect;
  double scale_factor = 1.0;
  friend bool operator==(const WorkArea&, const WorkArea&) = default;
};
struct LogicalPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// A top-level window of this application, as the desktop knows it. Compared for equality only; the value 0
// is "none" (another program's window, or no window at that point). Stable for the window's life.
enum class NativeWindowId : std::uint64_t { none = 0 };

// The shell's own error text, passed through unchanged: commands answer it, tasks log it.
struct Error {
  std::string text;
};
template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

enum class PageLoadEvent { started, finished };

// What a web view shows at creation: one of the embedded pages ("nyfane.html", "arkiv.html?id=7", served
// under the local origin) or an outside address.
struct AppPage {
  std::string path;
};
struct ExternalUrl {
  std::string url;
};
using Page = std::variant<AppPage, ExternalUrl>;

class WebView;

// Called on the main thread before each top-level navigation of the web view starts (typed addresses, links,
// history moves, reloads and every redirect step; not for same-document moves). Its answer lets the
// navigation go on (true) or stops it (false).
using NavigationHook = std::function<bool(const std::string& url)>;
// Called on the main thread twice for each page: "started" once the new document exists (scripts evaluated
// then run in it; error pages included), "finished" when the navigation completed, successfully or not.
using PageLoadHook = std::function<void(WebView& webview, const std::string& url, PageLoadEvent event)>;
// The document's title as the page set it (document.title, the <title> element), each time it changes; not
// the engine's stand-in title for a page that has none.
using TitleHook = std::function<void(WebView& webview, const std::string& title)>;
// The page's icon, as the engine has fetched and decoded it (in the page's own process, never in the
// program's): a PNG of at most MAX_ICON_PIXELS pixels a side, or no bytes when the page shows none (a new
// document has none until the engine has its icon). A page that changes its icon without limit is heard a
// few times a second, the newest icon last.
inline constexpr int MAX_ICON_PIXELS = 32;
using IconHook = std::function<void(WebView& webview, const std::vector<std::uint8_t>& png)>;
// The address of the document shown changed: a new document committed (never before: a navigation that
// is abandoned, answered with no content or turns into a download leaves the address as it was), or the
// shown document moved itself (pushState, a hash change). A page that changes its title or address without
// limit is heard a few times a second, the newest value last.
using UrlHook = std::function<void(WebView& webview, const std::string& url)>;
// The process that ran the web view's page is gone (crashed, killed, out of memory): it shows nothing until
// it is reloaded or navigated.
using CrashHook = std::function<void(WebView& webview)>;

// A move through the web view's own session history, or a reload, made by the browser: the page cannot
// stop or redirect it, and it works on a page that hangs or whose process is gone. `reload_uncached` asks
// the network for the document and every resource of it again: an answer from the engine's caches never
// reaches the web-resource-requested handlers, so a reload after those handlers' rules changed must not
// take one.
enum class HistoryMove { back, forward, reload, reload_uncached };

struct WebViewSpec {
  std::string label{};  // unique among web views
  Page page{};
  NavigationHook on_navigation{};  // optional
  PageLoadHook on_page_load{};     // optional
  TitleHook on_title_changed{};    // optional
  UrlHook on_url_changed{};        // optional
  IconHook on_icon_changed{};      // optional; without it the engine fetches no icon for the web view
  CrashHook on_crashed{};          // optional
  bool transparent = false;        // transparent page background
  bool focused = true;             // takes the keyboard focus at creation
  // 0xRRGGBB: what the view shows before its first document paints and behind the documents of the local
  // origin (the program's own pages open on it, with no white first frame); documents of any other origin
  // get the engine's default white behind them. None: the engine's default throughout.
  std::optional<std::uint32_t> background{};
};

// A browser window has no web view at build time (it gets children through Window::add_child); a popup is
// built with exactly one web view whose label equals the window's and which fills the window.
struct WindowSpec {
  std::string label;  // unique among windows
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<PhysicalPoint> position;  // outer top-left; none = the desktop's choice
  bool decorations = true;
  bool resizable = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focused = true;  // activated at creation
  bool visible = true;  // shown at creation
  bool ignore_cursor_events = false;
  // 0xRRGGBB filling the window where none of its web views has painted yet; none: the desktop's colour.
  // Not for a transparent window.
  std::optional<std::uint32_t> background;
  std::optional<WebViewSpec> webview;
};

enum class WindowEventKind { resized, moved, close_requested, destroyed, focused, scale_changed };
// Delivered on the main thread from the event loop. `size` comes with resized (inner, physical), `position`
// with moved (outer, physical), `focused` with focused (false: the window lost the activation),
// `scale_factor` with scale_changed. Destroyed comes after the window's web views are gone.
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::resized;
  PhysicalSize size;
  PhysicalPoint position;
  bool focused = false;
  double scale_factor = 1.0;

  static WindowEvent of(WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
  }
  static WindowEvent resized(PhysicalSize size) {
    WindowEvent e = of(WindowEventKind::resized);
    e.size = size;
    return e;
  }
  static WindowEvent moved(PhysicalPoint position) {
    WindowEvent e = of(WindowEventKind::moved);
    e.position = position;
    return e;
  }
  static WindowEvent focus(bool focused) {
    WindowEvent e = of(WindowEventKind::focused);
    e.focused = focused;
    return e;
  }
  static WindowEvent scale_changed(double scale) {
    WindowEvent e = of(WindowEventKind::scale_changed);
    e.scale_factor = scale;
    return e;
  }
};

// WebView2's COREWEBVIEW2_WEB_RESOURCE_CONTEXT numbers, so the program's tables keep their values.
enum class ResourceContext : int {
  all = 0,
  document = 1,
  stylesheet = 2,
  image = 3,
  media = 4,
  font = 5,
  script = 6,
  xml_http_request = 7,
  fetch = 8,
  text_track = 9,
  event_source = 10,
  websocket = 11,
  manifest = 12,
  signed_exchange = 13,
  ping = 14,
  csp_violation_report = 15,
  other = 16,
};

// WebView2's COREWEBVIEW2_KEY_EVENT_KIND numbers.
enum class KeyEventKind : int { key_down = 0, key_up = 1, system_key_down = 2, system_key_up = 3 };
// The modifier keys the program asks about (VK_CONTROL, VK_SHIFT, VK_MENU).
enum class Modifier { control, shift, menu };

// WebView2's COREWEBVIEW2_DOWNLOAD_STATE numbers. A paused download reports interrupted.
enum class DownloadState : int { in_progress = 0, interrupted = 1, completed = 2 };

}  // namespace shell
