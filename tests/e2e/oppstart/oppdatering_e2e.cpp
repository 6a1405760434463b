// Signed updates end to end: the real browser on Qt WebEngine, its update facility pointed at a release
// server on 127.0.0.1 over HTTPS with a certificate openssl made for the test. The chrome page offers the
// release, a mouse click downloads it with progress, and the verified installer is handed to a recording
// stand-in for xdg-open; the program then ends with exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/update_testkit.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"

namespace {

namespace mt = shell::minisign::testing;
namespace ut = shell::update_testing;

TEST(Oppdatering, IndicatorClickDownloadsVerifiesAndHandsOver) {
  const std::string navn = "Tarvonett_0.3.0_amd64.deb";
  std::string installer(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i)
    installer[i] = static_cast<char>((i * 2654435761u) >> 13);
  const mt::SigningKey key = mt::SigningKey::generate();
  const std::string minisig = mt::sign(key, installer, "ED", "timestamp:1700000000\tfile:" + navn);

  ut::HttpsLoopback* self = nullptr;
  ut::HttpsLoopback server([&](httplib::Server& s) {
    s.Get("/updates/browser/latest.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(ut::manifest("0.3.0", self->url("/dl/" + navn), mt::base64_of(minisig)),
                      "application/json");
    });
    s.Get("/dl/" + navn, [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(installer, "application/vnd.debian.binary-package");
    });
  });
  self = &server;
  ASSERT_TRUE(server.ok()) << "the HTTPS loopback server did not start";

  ut::FakeOpener opener(/*exit_code=*/0, /*gated=*/true);
  const tarvo::e2e::TempHjem hjem("tarvo-e2e-oppdatering");
  ASSERT_TRUE(hjem.ok());
  const int kode = tarvo::e2e::kjor_program(
      tarvo::e2e::under_xvfb(
          "1400x900x24",
          {TARVO_OPPDATERING_KJORING, server.url("/updates/browser/latest.json"), server.cert_file(),
           key.public_key_base64(), std::to_string(installer.size()), opener.record().string() + ".go"}),
      hjem.miljo());
  EXPECT_EQ(kode, 0);
  ASSERT_TRUE(opener.called());
  EXPECT_EQ(std::filesystem::path(opener.argument()).filename(), navn);
  EXPECT_TRUE(opener.copied_file() == installer) << "the file handed over is not the installer";
  // The installer stays for the desktop's installer to read; the test removes it.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(opener.argument()).parent_path(), ec);
}

}  // namespace
