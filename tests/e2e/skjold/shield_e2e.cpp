// The shield end to end: the real web engine under Xvfb loads fixture pages from 127.0.0.1, while the same
// server answers as its HTTP proxy for every other host, so list rules for real ad hosts apply to requests
// that would otherwise really load. The checks run inside shield_kjoring (its own process: the web engine
// lives once per process); this test serves, starts it and reads what the proxy was asked for.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

constexpr const char* ANNONSE_SIDE = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Annonseside</title>
<script src="/egen.js"></script>
<script src="http://adnxs.com/ttj?id=1" onerror="window.__annonseFeilet = true"></script>
</head><body>
<div id="vanlig">Vanlig innhold</div>
<a id="dc" href="https://ad.doubleclick.net/klikk">Annonse</a>
</body></html>)html";

// A Sourcepoint-style dialog whose only first button is its settings button; the refusal appears later and
// runs `ved_avvisning` when pressed.
std::string consent_side(const std::string& ved_avvisning) {
  return R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Samtykke</title></head><body>
<div id="dialog">
  <button class="sp_choice_type_11" onclick="window.__godtatt = true">Godta alle</button>
  <button class="sp_choice_type_12" onclick="setTimeout(function () {
    var b = document.createElement('button');
    b.className = 'sp_choice_type_REJECT_ALL';
    b.textContent = 'Avvis alle';
    b.onclick = function () {
      window.__avvist = true;
      window.__avvisKlikk = (window.__avvisKlikk || 0) + 1;
      document.getElementById('dialog').remove();
      )html" +
         ved_avvisning + R"html(
    };
    document.getElementById('dialog').appendChild(b);
  }, 700)">Innstillinger</button>
</div>
</body></html>)html";
}

// The dialog in two cross-origin frames: an ordinary consent frame, and a consent-or-pay frame ("cmpv2."),
// which must be left alone. Each frame reports its refusal to the page.
constexpr const char* RAMME_SIDE = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Rammer</title>
<script>
  window.__avvistI = {};
  window.addEventListener('message', function (e) {
    if (e.data && typeof e.data.vert === 'string') {
      window.__avvistI[e.data.vert] = (window.__avvistI[e.data.vert] || 0) + 1;
    }
  });
</script>
</head><body>
<iframe src="http://cmp.test/ramme.html" width="400" height="200"></iframe>
<iframe src="http://cmpv2.test/ramme.html" width="400" height="200"></iframe>
</body></html>)html";

TEST(Skjold, AdHostBlockedCosmeticsShieldOffAndConsentOnTheRealEngine) {
  std::mutex laas;
  std::multiset<std::string> proxy_verter;
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    tarvo::e2e::LoopbackServer::side(s, "/consent.html", consent_side(""));
    tarvo::e2e::LoopbackServer::side(s, "/rammer.html", RAMME_SIDE);
    // Every other request comes as a proxy request for another host (the path may carry the whole
    // address): the ad page and its own script on nyheter.test, and the ad script, when it gets this far.
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& svar) {
      const std::string vert = req.get_header_value("Host");
      {
        std::lock_guard<std::mutex> vakt(laas);
        proxy_verter.insert(vert);
      }
      if (vert == "nyheter.test" && req.path.ends_with("/annonse.html")) {
        svar.set_content(ANNONSE_SIDE, "text/html; charset=utf-8");
      } else if (vert == "nyheter.test" && req.path.ends_with("/egen.js")) {
        svar.set_content("window.__egen = true;", "application/javascript");
      } else if ((vert == "cmp.test" || vert == "cmpv2.test") && req.path.ends_with("/ramme.html")) {
        svar.set_content(consent_side("parent.postMessage({ vert: location.hostname }, '*');"),
                         "text/html; charset=utf-8");
      } else if (vert == "nyheter.test" || vert == "cmp.test" || vert == "cmpv2.test") {
        svar.status = 404;
      } else {
        svar.set_content("window.__annonse = true;", "application/javascript");
      }
    });
  });
  ASSERT_TRUE(server.ok());

  const tarvo::e2e::TempHjem hjem("tarvo-skjold-e2e");
  ASSERT_TRUE(hjem.ok());
  std::vector<std::string> miljo = hjem.miljo();
  miljo.insert(miljo.end(), {"QTWEBENGINE_DISABLE_SANDBOX=1",
                             "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --proxy-server=127.0.0.1:" +
                                 std::to_string(server.port())});
  // Our own Chromium switches replace whatever the caller set.
  EXPECT_EQ(
      tarvo::e2e::kjor_program(
          tarvo::e2e::under_xvfb("1280x900x24", {TARVO_SHIELD_KJORING, "http://nyheter.test/annonse.html",
                                                 server.url("/consent.html"), server.url("/rammer.html")}),
          miljo, {"QTWEBENGINE_CHROMIUM_FLAGS"}),
      0);
  {
    // The ad host was asked for once: by the reload while the shield was off for the page's site.
    std::lock_guard<std::mutex> vakt(laas);
    EXPECT_EQ(proxy_verter.count("adnxs.com"), 1u);
    EXPECT_GE(proxy_verter.count("nyheter.test"), 2u);  // the page, its own script, the reload
  }
}

}  // namespace
