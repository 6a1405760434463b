// The update commands through the router on the headless shell, with the real update facility pointed by
// the Context at a release server on 127.0.0.1 over HTTPS (certificate made by openssl in the test) and a
// recording stand-in for xdg-open.
#include "src/felles/updater.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "kontekst/kontekst.hpp"
#include "shell/headless/driver.hpp"
#include "shell/update_testkit.hpp"
#include "shell/updater.hpp"
#include "src/kommando_ruter.hpp"

namespace tarvo {
namespace {

namespace mt = shell::minisign::testing;
namespace ut = shell::update_testing;
using shell::headless::DeliveredEvent;
using shell::headless::HeadlessDriver;

// Goes into both the download URL and the `file:` field of the signature's trusted comment; a
// signature made for another file name is refused.
constexpr std::string_view DEB = "Tarvonett_0.3.0_amd64.deb";

// Joins a loopback HTTPS server, a signing key and the headless program. A test publishes a
// manifest and an installer with `tilby` or `publish`, calls `start`, sends commands with `kall`
// and reads what the page heard with `hendelser`. What is served can change while the program
// runs, since the server looks it up at each request.
class Oppdatering : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the HTTPS loopback server did not start (openssl, cpp-httplib with TLS)";
  }
  // Ends the program while the server, the key and the temporary folder it was started with still
  // exist.
  void TearDown() override { driver_.reset(); }

  // The program's router and the facility, started with a Context that points at the test's server.
  void start(bool med_oppdaterer = true) {
    shell::AppBuilder builder;
    builder.invoke_handler(kommando_ruter);
    if (med_oppdaterer) {
      shell::UpdaterSettings innstilling;
      // The facility works under the test's own folder, so a test can check that nothing is left
      // there after a refusal.
      innstilling.temp_root = temp.path();
      builder.updater(shell::make_updater(std::move(innstilling)));
    }
    // The generated Context is changed before it is moved into the shared const one below; after
    // that the program can only read it. Address, authority and public key must all be the test's
    // own, or the check, the TLS connection or the signature would fail.
    auto kontekst = kontekst::generer_kontekst(kontekst::EmbeddedAssets{});
    ASSERT_TRUE(kontekst.has_value());
    kontekst->updater.endpoints = {server.url("/updates/browser/latest.json")};
    kontekst->updater.ca_file = server.cert_file();
    kontekst->updater.pubkey = key.public_key_base64();
    shell::PagePolicy policy;
    // The chrome page may listen to events, as the Context's access policy allows it.
    policy.allow_shell_command = [](std::string_view, std::string_view, std::string_view,
                                    const shell::Origin& o) { return o.local; };
    policy.context = std::make_shared<const kontekst::Context>(std::move(*kontekst));
    driver_ = HeadlessDriver::start(std::move(builder), std::move(policy));
    shell::App app = driver_->app();
    driver_->run_on_main([&] {
      shell::WindowSpec spec;
      spec.label = "main";
      spec.inner_size = {1280, 820};
      auto vindu = app.build_window(std::move(spec));
      ASSERT_TRUE(vindu.has_value());
      auto chrome =
          vindu->add_child(shell::WebViewSpec{.label = "main-chrome", .page = shell::AppPage{"index.html"}},
                           {0, 0}, {1280, 114});
      ASSERT_TRUE(chrome.has_value()) << chrome.error().text;
    });
    // The web view must exist before it can listen. Both event names are registered, so one list
    // shows their order.
    for (const char* navn : {PROGRESS_HENDELSE, INSTALLERER_HENDELSE})
      driver_->listen("main-chrome", navn, true);
  }

  // Answers "ok:" or "err:" followed by JSON. A call that yields no answer becomes "<no answer>",
  // which no expected text matches, so it shows up as a plain failure.
  std::string kall(std::string_view kommando) {
    return driver_->invoke("main-chrome", kommando, "{}", std::chrono::seconds(30)).value_or("<no answer>");
  }

  // Waits for the program to go idle, so that a command's events have arrived before the list is
  // copied. The list grows over the driver's whole life and is not emptied between commands.
  std::vector<DeliveredEvent> hendelser() {
    driver_->idle();
    return driver_->webview_info("main-chrome")->events;
  }

  // Keeps a path in one map only. The server looks in `files` first, so an old entry there would
  // hide a new one in `chunked`.
  void publish(const std::string& path, std::string body, bool uten_lengde = false) {
    std::lock_guard lock(mutex);
    (uten_lengde ? files : chunked).erase(path);
    (uten_lengde ? chunked : files)[path] = std::move(body);
  }
  void tilby(std::string_view versjon, std::string_view navn, const std::string& fil,
             const std::string& minisig, bool uten_lengde = false) {
    // The installer goes up before the manifest that names it, so the manifest does not point at a
    // file that is not there yet.
    publish("/dl/" + std::string(navn), fil, uten_lengde);
    publish("/updates/browser/latest.json",
            ut::manifest(versjon, server.url("/dl/" + std::string(navn)), mt::base64_of(minisig)));
  }

  // The server's handler runs on the server's own threads and reads both maps under this mutex.
  // The three are declared before `server` and so are destroyed after it.
  std::mutex mutex;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> chunked;
  ut::HttpsLoopback server{[this](httplib::Server& s) {
    s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (auto it = files.find(req.path); it != files.end()) {
        res.set_content(it->second, "application/octet-stream");
      } else if (auto c = chunked.find(req.path); c != chunked.end()) {
        // Copied, because the provider runs after the handler has returned and released the lock,
        // when `publish` may already have replaced the entry.
        const std::string body = c->second;
        // Sends the body without a Content-Length, in pieces of at most 8192 bytes from offset
        // `at`. A body of 600009 bytes takes 74 pieces, the last of 1993 bytes.
        res.set_chunked_content_provider(
            "application/octet-stream", [body](std::size_t at, httplib::DataSink& sink) {
              if (at < body.size()) {
                sink.write(body.data() + at, std::min<std::size_t>(8192, body.size() - at));
              } else {
                sink.done();
              }
              return true;
            });
      } else {
        res.status = 404;
      }
    });
  }};
  ut::TempDir temp{"tarvo-oppdatering"};
  mt::SigningKey key = mt::SigningKey::generate();
  std::unique_ptr<HeadlessDriver> driver_;
};

// The offered version equals the running one, 0.2.0, so the check answers null and the start stops
// before any download.
TEST_F(Oppdatering, NothingNewerOffered) {
  const std::string fil = "x";
  tilby("0.2.0", DEB, fil, mt::sign(key, fil, "ED", "file:" + std::string(DEB)));
  start();
  EXPECT_EQ(kall("sjekk_oppdatering"), "ok:null");
  EXPECT_EQ(kall("start_oppdatering"), "err:\"ingen oppdatering tilgjengelig\"");
  EXPECT_TRUE(hendelser().empty());
}

// The manifest changes between the two commands. The start checks again, so it sees the withdrawal
// instead of acting on the earlier offer.
TEST_F(Oppdatering, OfferedReleaseWithdrawnBeforeTheStart) {
  const std::string fil = "x";
  tilby("0.3.0", DEB, fil, mt::sign(key, fil, "ED", "file:" + std::string(DEB)));
  start();
  EXPECT_EQ(kall("sjekk_oppdatering"), "ok:{\"versjon\":\"0.3.0\",\"naavarende\":\"0.2.0\"}");
  tilby("0.2.0", DEB, fil, mt::sign(key, fil, "ED", "file:" + std::string(DEB)));
  EXPECT_EQ(kall("start_oppdatering"), "err:\"ingen oppdatering tilgjengelig\"");
}

// The cut-off manifest fails in the check, the missing installer in the download. Neither gets as
// far as a progress event, and the program keeps running.
TEST_F(Oppdatering, FailuresOfTheFacilityReachThePage) {
  publish("/updates/browser/latest.json", "{\"version\": ");
  start();
  EXPECT_EQ(kall("sjekk_oppdatering"), "err:\"Invalid release manifest: not a JSON object\"");
  EXPECT_EQ(kall("start_oppdatering"), "err:\"Invalid release manifest: not a JSON object\"");

  // The manifest offers an installer the server does not have.
  const std::string sig = mt::base64_of(mt::sign(key, "x", "ED", "file:" + std::string(DEB)));
  publish("/updates/browser/latest.json", ut::manifest("0.3.0", server.url("/dl/gone.deb"), sig));
  EXPECT_EQ(kall("start_oppdatering"), "err:\"Download request failed with status: 404\"");
  EXPECT_TRUE(hendelser().empty());
  EXPECT_FALSE(driver_->exit_code().has_value());
}

// Nothing is published: both commands answer as soon as they find no facility, before any request.
TEST_F(Oppdatering, WithoutTheFacility) {
  start(/*med_oppdaterer=*/false);
  EXPECT_EQ(kall("sjekk_oppdatering"), "err:\"the updater is not set up\"");
  EXPECT_EQ(kall("start_oppdatering"), "err:\"the updater is not set up\"");
}

// A verified installer goes to xdg-open and the program ends with exit code 0; the page heard the progress,
// each event's mottatt growing to the file's size with the announced total, then "oppdatering-installerer".
TEST_F(Oppdatering, SignedInstallerIsHandedOverAndTheProgramEnds) {
  const std::string fil = std::string(600000, 'i') + "installer";
  struct Case {
    const char* algorithm;
    bool uten_lengde;
  };
  for (const Case c : {Case{"ED", false}, Case{"Ed", false}, Case{"ED", true}}) {
    SCOPED_TRACE(std::string(c.algorithm) + (c.uten_lengde ? " without length" : ""));
    tilby("0.3.0", DEB, fil, mt::sign(key, fil, c.algorithm, "timestamp:1\tfile:" + std::string(DEB)),
          c.uten_lengde);
    // `gated` holds the hand-off until `release`, which keeps the program from ending before its
    // events are read.
    ut::FakeOpener opener(/*exit_code=*/0, /*gated=*/true);
    start();
    // No answer comes: the program ends instead.
    (void)driver_->invoke("main-chrome", "start_oppdatering", "{}", std::chrono::milliseconds(100));
    // The hand-off holds until released, so the page's events can be read while it still exists.
    for (int i = 0; i < 600 && !opener.called(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(opener.called());
    EXPECT_EQ(opener.copied_file(), fil);
    // (Not idle(): the task waits in the hand-off.) Every event was queued before the hand-off began.
    std::vector<DeliveredEvent> e;
    for (int i = 0; i < 100 && (e.empty() || e.back().name != INSTALLERER_HENDELSE); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      e = driver_->webview_info("main-chrome")->events;
    }
    // The exit belongs after the hand-off, so no code may be set while the opener is still held.
    EXPECT_FALSE(driver_->exit_code().has_value());
    opener.release();
    EXPECT_EQ(driver_->wait_for_exit(), 0);

    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e.back(), (DeliveredEvent{INSTALLERER_HENDELSE, "null"}));
    // Starting at 0 with a strict comparison also demands that the first event reports at least
    // one byte.
    std::uint64_t forrige = 0;
    // Without an announced length the total stays 0 to the end; otherwise it is 600009 in each
    // event.
    const std::uint64_t total = c.uten_lengde ? 0 : fil.size();
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
      ASSERT_EQ(e[i].name, PROGRESS_HENDELSE);
      const auto p = nlohmann::ordered_json::parse(e[i].payload);
      ASSERT_EQ(p.begin().key(), "mottatt");  // key order is part of the payload
      EXPECT_GT(p["mottatt"].get<std::uint64_t>(), forrige);
      forrige = p["mottatt"].get<std::uint64_t>();
      EXPECT_EQ(p["total"].get<std::uint64_t>(), total);
    }
    EXPECT_EQ(forrige, fil.size());
    // Each round starts a new program, and this one must be gone before the round's opener is
    // destroyed at the closing brace.
    driver_.reset();
  }
}

// Every refused installer: the page hears "oppdatering-installerer", then the error text; nothing is started,
// the program goes on and the downloaded file is gone.
TEST_F(Oppdatering, RefusedInstallersAreNotStarted) {
  const std::string fil = std::string(100000, 'r');
  std::string flippet = fil;
  // Turns one 'r' into 's' and leaves the length as it was, so only the signature can tell the two
  // files apart.
  flippet[5000] ^= 0x01;
  const std::string tc = "timestamp:1\tfile:" + std::string(DEB);
  struct Case {
    const char* navn;
    std::string servert;
    std::string minisig;
    const char* feil;
  };
  const Case cases[] = {
      {"flipped byte", flippet, mt::sign(key, fil, "ED", tc), "does not match its signature"},
      {"wrong key id", fil, mt::sign(key, fil, "ED", tc, mt::Spoil::key_id()), "different key"},
      {"broken global signature", fil, mt::sign(key, fil, "Ed", tc, mt::Spoil::global_signature()),
       "trusted comment does not match"},
      {"mismatching file name", fil, mt::sign(key, fil, "ED", "timestamp:1\tfile:Tarvonett_9.9.9_amd64.deb"),
       "Signature refused"},
      {"unsupported algorithm", fil, mt::sign(key, fil, "ED", tc, mt::Spoil::algorithm_tag("EE")),
       "unsupported signature algorithm"},
  };
  ut::FakeOpener opener;
  // One program serves all the cases, which also shows that a refusal leaves it able to take the
  // next start.
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.navn);
    tilby("0.3.0", DEB, c.servert, c.minisig);
    // Events pile up across the cases. Without this count, the last event of the case before could
    // pass for this one's.
    const std::size_t fra = hendelser().size();
    const std::string svar = kall("start_oppdatering");
    EXPECT_TRUE(svar.starts_with("err:")) << svar;
    EXPECT_NE(svar.find(c.feil), std::string::npos) << svar;
    const auto e = hendelser();
    ASSERT_GT(e.size(), fra);
    // Sent when the download is complete, before the signature is judged, so a refused installer
    // has it too.
    EXPECT_EQ(e.back(), (DeliveredEvent{INSTALLERER_HENDELSE, "null"}));
    EXPECT_FALSE(opener.called());
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
  EXPECT_FALSE(driver_->exit_code().has_value());
}

}  // namespace
}  // namespace tarvo
