#include "src/faner/snarvei_com.hpp"

#include <array>
#include <utility>

#include "src/faner/snarvei_com_intern.hpp"
#include "src/felles/chrome_hendelser.hpp"
#include "src/felles/json.hpp"

namespace tarvo {

namespace {

// Windows virtual-key codes the table is written in.
constexpr std::uint32_t VK_VENSTRE = 0x25;
constexpr std::uint32_t VK_HOYRE = 0x27;
constexpr std::uint32_t VK_1 = 0x31;
constexpr std::uint32_t VK_9 = 0x39;
constexpr std::uint32_t VK_F5 = 0x74;

constexpr std::string_view BYTT_FANE_HENDELSE = "snarvei-bytt-fane";

// One row of the shortcut table: a modifier set and a range of keys (one key for most rows). A row with an
// action sends "snarvei" with it; a row without one sends "snarvei-bytt-fane" with the key's offset from
// the range's first key (Ctrl+1 gives 0, Ctrl+9 gives 8).
struct SnarveiRad {
  Modifikatorer modifikatorer;
  std::uint32_t fra = 0;
  std::uint32_t til = 0;
  std::string_view handling;
};

constexpr Modifikatorer CTRL{true, false, false};
constexpr Modifikatorer CTRL_SHIFT{true, true, false};
constexpr Modifikatorer ALT{false, false, true};
constexpr Modifikatorer INGEN{false, false, false};

constexpr std::uint32_t vk(char bokstav) { return static_cast<std::uint32_t>(bokstav); }

// Letters and digits have their upper-case ASCII values as virtual-key codes.
constexpr std::array<SnarveiRad, 12> TABELL{{
    {CTRL, vk('H'), vk('H'), "vis-historikk"},
    {CTRL, vk('J'), vk('J'), "vis-downloads"},
    {CTRL, vk('L'), vk('L'), "fokuser-adresse"},
    {CTRL, vk('N'), vk('N'), "nytt-vindu"},
    {CTRL, vk('R'), vk('R'), "last-paa-nytt"},
    {CTRL, vk('T'), vk('T'), "ny-fane"},
    {CTRL, vk('W'), vk('W'), "lukk-aktiv-fane"},
    {CTRL, VK_1, VK_9, ""},  // "snarvei-bytt-fane"
    {CTRL_SHIFT, vk('T'), vk('T'), "gjenapne-lukket"},
    {ALT, VK_VENSTRE, VK_VENSTRE, "tilbake"},
    {ALT, VK_HOYRE, VK_HOYRE, "frem"},
    {INGEN, VK_F5, VK_F5, "last-paa-nytt"},
}};

constexpr std::string_view FOKUS_HANDLING = "fokuser-adresse";

// `paa_snarvei`: the handler for one key event of a web view whose window's chrome is `maal`. A failing read
// of the event's kind or key is handed back to the engine; a match marks the key handled (neither engine
// nor page gets it), sends its event to `maal`, and for Ctrl+L gives `maal` the keyboard focus. Main thread.
shell::Result<void> paa_snarvei(const shell::App& app, const std::string& maal, shell::AcceleratorKey& tast) {
  // The event itself; a failed read goes back to the engine.
  const auto art = tast.kind();
  if (!art) return std::unexpected(art.error());
  if (*art != shell::KeyEventKind::key_down && *art != shell::KeyEventKind::system_key_down) return {};
  const auto kode = tast.virtual_key();
  if (!kode) return std::unexpected(kode.error());
  // The modifiers as they stood at this key event.
  const Modifikatorer mod{tast.modifier_down(shell::Modifier::control),
                          tast.modifier_down(shell::Modifier::shift),
                          tast.modifier_down(shell::Modifier::menu)};
  // No match: the page gets the key.
  const auto treff = finn_snarvei(*art, *kode, mod);
  if (!treff) return {};
  // Ours: neither the engine nor the page sees it.
  tast.set_handled(true);
  if (treff->hendelse == BYTT_FANE_HENDELSE) {
    (void)app.emit_to(maal, BYTT_FANE_HENDELSE, std::to_string(treff->posisjon));
  } else {
    send_snarvei(app, maal, treff->handling);
  }
  // The chrome page focuses its address field on "fokuser-adresse"; it needs the keyboard focus for that.
  if (treff->handling == FOKUS_HANDLING) {
    if (const auto chrome = app.webview(maal)) (void)chrome->set_focus();
  }
  return {};
}

// `koble_accelerator_key`: registers paa_snarvei for the window `vindu` on the native web view. A failing
// registration is dropped; the web view then has no shortcuts. Main thread.
void koble_accelerator_key(shell::NativeWebView& webview, const shell::App& app, std::string_view vindu) {
  (void)webview.add_accelerator_key_pressed([app, maal = chrome_etikett(vindu)](shell::AcceleratorKey& tast) {
    return paa_snarvei(app, maal, tast);
  });
}

}  // namespace

std::optional<Snarvei> finn_snarvei(shell::KeyEventKind art, std::uint32_t tast, Modifikatorer mod) {
  // Releases never act, not even for a key of the table; auto-repeated presses match every time.
  if (art != shell::KeyEventKind::key_down && art != shell::KeyEventKind::system_key_down)
    return std::nullopt;
  for (const SnarveiRad& rad : TABELL) {
    if (rad.modifikatorer != mod || tast < rad.fra || tast > rad.til) continue;
    if (rad.handling.empty()) return Snarvei{BYTT_FANE_HENDELSE, {}, tast - rad.fra};
    return Snarvei{SNARVEI_HENDELSE, rad.handling, 0};
  }
  return std::nullopt;
}

void send_snarvei(const shell::App& app, std::string_view maal, std::string_view handling) {
  (void)app.emit_to(maal, SNARVEI_HENDELSE, json_streng(handling));
}

void registrer_snarvei_com(const shell::WebView& webview, const shell::App& app, std::string_view vindu) {
  (void)webview.with_native([app, vindu = std::string(vindu)](shell::NativeWebView& native) {
    koble_accelerator_key(native, app, vindu);
  });
}

}  // namespace tarvo
