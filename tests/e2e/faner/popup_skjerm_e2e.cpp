// The popups a click opens are drawn on the screen, with the browser started as a user starts it: its own
// executable, in a fresh home, on an X server with no window manager. The menu button and the shield
// button are clicked with the X pointer (xdotool); the popup window must then show its page on the screen:
// the root window's pixels in the popup's area, read back from the X server in one picture of the whole
// screen (what a screenshot tool takes), are the page's and not black. (`xwd -root` is no such picture: it
// reads the screen window by window, and there a popup lying wholly over the browser window comes out
// black although the screen, Xvfb's own frame buffer and every screenshot tool show it drawn.)
//
// Nothing here reaches into the program: its windows are found by their titles on the X server, the
// buttons by the chrome's fixed layout (the toolbar row's middle lies 90 px below the window's top; the menu
// button's middle 24 px and the shield button's 68 px left of its right edge, with no blocked request).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kFrist = 20s;
constexpr int kVerktoyradY = 90;
constexpr int kMenyFraHoyre = 24;
constexpr int kSkjoldFraHoyre = 68;

bool vent_til(const std::function<bool()>& ok, std::chrono::milliseconds frist) {
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < slutt) {
    if (ok()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ok();
}

void xdotool(const std::string& argumenter) {
  const std::string linje = "timeout 10 " + std::string(TARVO_XDOTOOL) + " " + argumenter;
  const int status = std::system(linje.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << linje;
}

struct Flate {
  int x = 0, y = 0, bredde = 0, hoyde = 0;
};

// The X server as the test sees it: its top-level windows by title, and pictures of the whole screen.
class Skjerm {
 public:
  Skjerm() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    rot_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    utf8_ = atom("UTF8_STRING");
    net_navn_ = atom("_NET_WM_NAME");
  }
  ~Skjerm() { xcb_disconnect(c_); }
  Skjerm(const Skjerm&) = delete;
  Skjerm& operator=(const Skjerm&) = delete;
  bool ok() const { return rot_ != nullptr; }

  // The screen area of the shown top-level window titled `tittel` (a frame of a window manager's would
  // hold it one level down; none here).
  std::optional<Flate> vindu(const std::string& tittel) {
    auto* tre = xcb_query_tree_reply(c_, xcb_query_tree(c_, rot_->root), nullptr);
    if (!tre) return std::nullopt;
    std::optional<Flate> funnet;
    const xcb_window_t* barn = xcb_query_tree_children(tre);
    for (int i = 0, n = xcb_query_tree_children_length(tre); i < n && !funnet; ++i) {
      if (tittel_av(barn[i]) != tittel || !vist(barn[i])) continue;
      auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, barn[i]), nullptr);
      auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, barn[i], rot_->root, 0, 0),
                                                nullptr);
      if (g && t) funnet = Flate{t->dst_x, t->dst_y, g->width, g->height};
      std::free(g);
      std::free(t);
    }
    std::free(tre);
    return funnet;
  }

  // How much of `flate` is black (0 to 1) in one picture of the whole screen; none without a picture.
  std::optional<double> svart_andel(const Flate& flate) {
    auto* bilde = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, rot_->root, 0, 0, rot_->width_in_pixels,
                          rot_->height_in_pixels, ~0u),
        nullptr);
    std::optional<double> ut;
    if (bilde && bilde->depth == 24 &&
        xcb_get_image_data_length(bilde) == rot_->width_in_pixels * rot_->height_in_pixels * 4) {
      const auto* p = xcb_get_image_data(bilde);
      long svarte = 0, alle = 0;
      for (int y = std::max(0, flate.y); y < std::min<int>(flate.y + flate.hoyde, rot_->height_in_pixels); ++y) {
        for (int x = std::max(0, flate.x); x < std::min<int>(flate.x + flate.bredde, rot_->width_in_pixels);
             ++x, ++alle) {
          const auto* px = p + (static_cast<long>(y) * rot_->width_in_pixels + x) * 4;
          if (px[0] < 12 && px[1] < 12 && px[2] < 12) ++svarte;
        }
      }
      if (alle > 0) ut = static_cast<double>(svarte) / static_cast<double>(alle);
    }
    std::free(bilde);
    return ut;
  }

 private:
  xcb_atom_t atom(const char* navn) {
    auto* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(navn)), navn), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  std::string tittel_av(xcb_window_t w) {
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, net_navn_, utf8_, 0, 256), nullptr);
    std::string t;
    if (r) t.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return t;
  }
  bool vist(xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
  }

  xcb_connection_t* c_;
  xcb_screen_t* rot_ = nullptr;
  xcb_atom_t utf8_ = XCB_ATOM_NONE;
  xcb_atom_t net_navn_ = XCB_ATOM_NONE;
};

// The browser's executable, started as a user starts it, in a fresh home; ended when the object goes.
class Nettleser {
 public:
  explicit Nettleser(const tarvo::e2e::TempHjem& hjem)
      : feil_fil_((hjem.sti() / "stderr.txt").string()),
        pid_(tarvo::e2e::start_program(TARVO_TARVONETT, tarvo::e2e::brukermiljo(hjem), feil_fil_)) {}
  ~Nettleser() {
    if (pid_ <= 0) return;
    int status = 0;
    ::kill(pid_, SIGTERM);
    if (!vent_til([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  Nettleser(const Nettleser&) = delete;
  Nettleser& operator=(const Nettleser&) = delete;
  bool startet() const { return pid_ > 0; }
  std::string stderr_tekst() const { return tarvo::e2e::les_fil(feil_fil_); }

 private:
  std::string feil_fil_;
  pid_t pid_ = -1;
};

// Clicks the chrome's button `fra_hoyre` px left of the window's right edge and expects the popup titled
// `tittel` to show its page on the screen, also after the pointer has moved over it.
void klikk_og_se(int fra_hoyre, const std::string& tittel) {
  const tarvo::e2e::TempHjem hjem("tarvo-popup");
  ASSERT_TRUE(hjem.ok());
  Skjerm skjerm;
  ASSERT_TRUE(skjerm.ok()) << "no X server";
  Nettleser nettleser(hjem);
  ASSERT_TRUE(nettleser.startet());

  std::optional<Flate> vindu;
  ASSERT_TRUE(vent_til([&] { return (vindu = skjerm.vindu("🔷 Tarvonett 📖")).has_value(); }, kFrist))
      << "no browser window; its standard error:\n" << nettleser.stderr_tekst();
  // The reading itself tells black: the bare screen below the browser window is black.
  const Flate under{vindu->x, vindu->y + vindu->hoyde + 60, 200, 40};
  const auto bar = skjerm.svart_andel(under);
  ASSERT_TRUE(bar.has_value()) << "no picture of the screen from the X server";
  EXPECT_GT(*bar, 0.9) << "the bare screen below the window";
  // The chrome has drawn its toolbar row (dark blue, not black) before the click.
  const Flate verktoyrad{vindu->x + vindu->bredde - 140, vindu->y + kVerktoyradY - 12, 130, 24};
  ASSERT_TRUE(vent_til(
      [&] {
        const auto s = skjerm.svart_andel(verktoyrad);
        return s && *s < 0.1;
      },
      kFrist))
      << "the chrome's toolbar is not on the screen; its standard error:\n" << nettleser.stderr_tekst();

  // And the new-tab page below it: the window is up as a person sees it, and then a moment more for the
  // chrome's script, which takes the click.
  const Flate fane{vindu->x + vindu->bredde / 2 - 100, vindu->y + 400, 200, 60};
  ASSERT_TRUE(vent_til(
      [&] {
        const auto s = skjerm.svart_andel(fane);
        return s && *s < 0.1;
      },
      kFrist))
      << "the new-tab page is not on the screen; its standard error:\n" << nettleser.stderr_tekst();
  std::this_thread::sleep_for(1s);

  const int x = vindu->x + vindu->bredde - fra_hoyre;
  const int y = vindu->y + kVerktoyradY;
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
  std::optional<Flate> popup;
  ASSERT_TRUE(vent_til([&] { return (popup = skjerm.vindu(tittel)).has_value(); }, kFrist))
      << "no popup " << tittel << " after the click; the standard error:\n" << nettleser.stderr_tekst();
  ASSERT_GT(popup->bredde, 20);
  ASSERT_GT(popup->hoyde, 20);
  const Flate inne{popup->x + 4, popup->y + 4, popup->bredde - 8, popup->hoyde - 8};
  // Drawn within the wait: at most a tenth of the area black (the pages are dark blue, never black).
  std::optional<double> svart;
  const bool tegnet = vent_til(
      [&] {
        svart = skjerm.svart_andel(inne);
        return svart && *svart < 0.1;
      },
      kFrist);
  EXPECT_TRUE(tegnet) << tittel << ": " << (svart ? std::to_string(*svart * 100) : "no")
                      << "% black on screen";
  // The pointer over the popup changes nothing of that.
  xdotool("mousemove " + std::to_string(inne.x + inne.bredde / 2) + " " +
          std::to_string(inne.y + inne.hoyde / 2) + " sleep 0.5");
  svart = skjerm.svart_andel(inne);
  EXPECT_TRUE(svart && *svart < 0.1) << tittel << " with the pointer over it: "
                                     << (svart ? std::to_string(*svart * 100) : "no") << "% black on screen";
}

TEST(PopupSkjerm, MenyenTegnesEtterKlikk) { klikk_og_se(kMenyFraHoyre, "Menu"); }

TEST(PopupSkjerm, SkjoldpaneletTegnesEtterKlikk) { klikk_og_se(kSkjoldFraHoyre, "Shield"); }

}  // namespace
