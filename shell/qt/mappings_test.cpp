/*
 * Runs tables of Qt inputs through the three pure mapping functions and compares each result with
 * the number or enumerator the program expects. Qt's own enumerators are passed in as plain ints,
 * so the tables follow the Qt headers they are built with. The functions keep no state, so rows
 * can stand in any order and no application or engine is started. A failed row does not stop its
 * loop, and its message carries the row's input or name.
 */
#include "shell/qt/mappings.hpp"

#include <gtest/gtest.h>

#include <Qt>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineUrlRequestInfo>

namespace shell::qt {
namespace {

// Several Qt types fold into one context: workers of all three kinds count as script, a favicon as
// image, navigation preloads as document. Object, prefetch, plugin, plain sub-resource and unknown
// requests all end as other, so the mapping cannot be turned back into a Qt type.
TEST(ResourceContextMap, EveryQtTypeHasItsWebView2Context) {
  using I = QWebEngineUrlRequestInfo;
  struct Case {
    int qt;
    ResourceContext want;
  };
  const Case cases[] = {
      {I::ResourceTypeMainFrame, ResourceContext::document},
      {I::ResourceTypeSubFrame, ResourceContext::document},
      {I::ResourceTypeStylesheet, ResourceContext::stylesheet},
      {I::ResourceTypeScript, ResourceContext::script},
      {I::ResourceTypeImage, ResourceContext::image},
      {I::ResourceTypeFontResource, ResourceContext::font},
      {I::ResourceTypeSubResource, ResourceContext::other},
      {I::ResourceTypeObject, ResourceContext::other},
      {I::ResourceTypeMedia, ResourceContext::media},
      {I::ResourceTypeWorker, ResourceContext::script},
      {I::ResourceTypeSharedWorker, ResourceContext::script},
      {I::ResourceTypePrefetch, ResourceContext::other},
      {I::ResourceTypeFavicon, ResourceContext::image},
      {I::ResourceTypeXhr, ResourceContext::xml_http_request},
      {I::ResourceTypePing, ResourceContext::ping},
      {I::ResourceTypeServiceWorker, ResourceContext::script},
      {I::ResourceTypeCspReport, ResourceContext::csp_violation_report},
      {I::ResourceTypePluginResource, ResourceContext::other},
      {I::ResourceTypeNavigationPreloadMainFrame, ResourceContext::document},
      {I::ResourceTypeNavigationPreloadSubFrame, ResourceContext::document},
      {I::ResourceTypeWebSocket, ResourceContext::websocket},
      {I::ResourceTypeUnknown, ResourceContext::other},
  };
  for (const auto& c : cases) EXPECT_EQ(resource_context(c.qt), c.want) << c.qt;
}

// WebView2 numbers its states 0 in progress, 1 interrupted, 2 completed. It has none for paused or
// cancelled, so both are expected as 1; a download only requested already counts as 0.
TEST(DownloadStateMap, PausedAndCancelledAreInterrupted) {
  using D = QWebEngineDownloadRequest;
  struct Case {
    int state;
    bool paused;
    int want;
  };
  // The two DownloadInProgress rows differ only in the pause flag, which moves the result from 0
  // to 1. 99 is no Qt state and must give 3, outside WebView2's own three values, so that it is
  // not taken for a real state.
  const Case cases[] = {
      {D::DownloadRequested, false, 0},
      {D::DownloadInProgress, false, 0},
      {D::DownloadInProgress, true, 1},
      {D::DownloadCompleted, false, 2},
      {D::DownloadCancelled, false, 1},
      {D::DownloadInterrupted, false, 1},
      {99, false, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(download_state(c.state, c.paused), c.want) << c.state << c.paused;
}

TEST(KeyMap, ShortcutsLandOnWindowsKeys) {
  struct Case {
    const char* name;
    KeyInput in;
    KeyEventKind kind;
    std::uint32_t vk;
  };
  // Members a row leaves out keep KeyInput's defaults: a press, no modifiers, scan code 0. Rows
  // without a scan code therefore have to be resolved from the Qt key alone. With one, the X
  // keycode is the evdev code plus 8: 28 is evdev 20, the T position, and 10 is evdev 2, the digit
  // 1. The keypad flag separates 0x61 from the top row's 0x31, and Alt selects the system kinds
  // for press and release alike.
  const Case cases[] = {
      {"Ctrl+T", {.key = Qt::Key_T, .control = true, .scan_code = 28}, KeyEventKind::key_down, 0x54},
      {"Ctrl+Shift+T", {.key = Qt::Key_T, .control = true, .shift = true}, KeyEventKind::key_down, 0x54},
      {"Ctrl+Alt+T is a system key",
       {.key = Qt::Key_T, .control = true, .alt = true},
       KeyEventKind::system_key_down,
       0x54},
      {"keypad 1", {.key = Qt::Key_1, .keypad = true, .scan_code = 87}, KeyEventKind::key_down, 0x61},
      {"Ctrl+5", {.key = Qt::Key_5, .control = true}, KeyEventKind::key_down, 0x35},
      {"F5", {.key = Qt::Key_F5}, KeyEventKind::key_down, 0x74},
      {"Shift+F5", {.key = Qt::Key_F5, .shift = true}, KeyEventKind::key_down, 0x74},
      {"Alt+Left", {.key = Qt::Key_Left, .alt = true}, KeyEventKind::system_key_down, 0x25},
      {"release", {.key = Qt::Key_T, .press = false, .control = true}, KeyEventKind::key_up, 0x54},
      {"Alt release", {.key = Qt::Key_Left, .press = false, .alt = true}, KeyEventKind::system_key_up, 0x25},
      // Cyrillic "е" sits where T is: the position decides.
      {"Cyrillic letter", {.key = 0x0435, .control = true, .scan_code = 28}, KeyEventKind::key_down, 0x54},
      // AZERTY's top row gives "&" unshifted: still the digit 1.
      {"AZERTY digit",
       {.key = Qt::Key_Ampersand, .control = true, .scan_code = 10},
       KeyEventKind::key_down,
       0x31},
      {"unmapped key", {.key = Qt::Key_Escape, .scan_code = 9}, KeyEventKind::key_down, 0},
  };
  for (const auto& c : cases) {
    KeyMapped got = map_key(c.in);
    // The kind is checked apart from the key because it is set even when no Windows key is found:
    // Escape still gives key_down, with virtual key 0.
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.virtual_key, c.vk) << c.name;
  }
}

}  // namespace
}  // namespace shell::qt
