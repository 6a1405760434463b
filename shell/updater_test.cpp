// The update facility against a release server on 127.0.0.1 over HTTPS (certificate made by openssl in the
// test), with a recording stand-in for xdg-open first in PATH.
#include "shell/updater.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "shell/update_testkit.hpp"

namespace shell {
namespace {

namespace mt = minisign::testing;
namespace ut = update_testing;
using namespace std::chrono_literals;

// Made only of characters that installer_file_name keeps, so the name the file is saved under and
// the name its signature must carry are the same.
constexpr std::string_view DEB = "Tarvonett_0.3.0_amd64.deb";

// The routes of one test's server: path -> body (status 200 with a length), plus fixed answers.
struct Release {
  // Guards both maps: the test publishes from its own thread while the server's threads look paths
  // up.
  std::mutex mutex;
  // Keys are request paths as the server sees them, already decoded, such as "/dl/Tarvonett
  // 0.3.0.deb".
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> chunked;  // sent without a length
};

// Gives each test its own HTTPS server, signing key and download root. A test publishes a manifest
// and usually an installer, builds an updater from settings(), runs check() or install(), and then
// looks at the result, the recorded exit codes and what is left in `temp`.
class UpdaterTest : public ::testing::Test {
 protected:
  // The server and the temporary folder do not throw when they cannot be set up, so their state is
  // checked here; a fatal failure in SetUp keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the HTTPS loopback server did not start (openssl, cpp-httplib with TLS)";
    ASSERT_FALSE(temp.path().empty());
  }

  // A working configuration that a test may alter before it makes the updater. The running version
  // 0.2.0 lies below the 0.3.0 most tests offer, the server's own certificate is the only
  // authority, and end_program records the exit code instead of ending the test program.
  UpdaterSettings settings(std::string_view manifest_path = "/latest.json") {
    UpdaterSettings s;
    s.endpoint = server.url(manifest_path);
    s.pubkey = key.public_key_base64();
    s.ca_file = server.cert_file();
    s.current_version = "0.2.0";
    s.temp_root = temp.path();
    s.end_program = [this](int code) { exit_codes.push_back(code); };
    return s;
  }

  void publish(const std::string& path, std::string body) {
    std::lock_guard lock(release.mutex);
    release.files[path] = std::move(body);
  }
  // The route looks in `files` first, so a path published both ways is answered with a length.
  void publish_chunked(const std::string& path, std::string body) {
    std::lock_guard lock(release.mutex);
    release.chunked[path] = std::move(body);
  }

  // Offers `file` as version 0.3.0 under `name`, signed as given.
  void offer(std::string_view name, const std::string& file, const std::string& minisig) {
    // The name goes into the address as it is, so it must not need percent-encoding. `minisig` is
    // the plain signature text; the manifest carries it in Base64.
    publish("/dl/" + std::string(name), file);
    publish("/latest.json",
            ut::manifest("0.3.0", server.url("/dl/" + std::string(name)), mt::base64_of(minisig)));
  }

  // The updater makes its private folders directly under `temp`, so an empty root shows that both
  // the installer and its folder are gone.
  bool temp_is_empty() const { return std::filesystem::is_empty(temp.path()); }

  // What one install attempt reported: its result, the size and total of each progress call, and
  // how often completion was announced.
  struct Run {
    Result<void> result;
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int downloaded = 0;
    std::uint64_t received() const {
      std::uint64_t n = 0;
      for (const auto& c : chunks) n += c.first;
      return n;
    }
  };
  // Runs check() and then the install, as the program would. A failed check and a missing update
  // both end up as an error in `result`, so a test has one place to look. `update` is an optional
  // inside an expected, hence the double dereference.
  Run install(Updater& updater) {
    Run run;
    auto update = updater.check();
    if (!update) {
      run.result = std::unexpected(update.error());
      return run;
    }
    if (!*update) {
      run.result = fail("no update");
      return run;
    }
    run.result = updater.download_and_install(
        **update,
        [&](std::size_t n, std::optional<std::uint64_t> total) { run.chunks.emplace_back(n, total); },
        [&] { ++run.downloaded; });
    return run;
  }

  Release release;
  // Declared after `release` on purpose: members are destroyed in reverse order, so the server has
  // stopped its thread before the maps and the mutex its routes use go away.
  ut::HttpsLoopback server{[this](httplib::Server& s) {
    s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(release.mutex);
      if (auto it = release.files.find(req.path); it != release.files.end()) {
        res.set_content(it->second, "application/octet-stream");
      } else if (auto c = release.chunked.find(req.path); c != release.chunked.end()) {
        // The provider runs after this handler has returned and given up the lock, so it owns a
        // copy of the body and does not point into the map.
        const std::string body = c->second;
        res.set_chunked_content_provider(
            "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
              // Sends up to 4096 bytes a call: a body of 5000 goes out as 4096 and then 904, and
              // the call at offset 5000 ends the answer.
              if (offset < body.size()) {
                const std::size_t n = std::min<std::size_t>(4096, body.size() - offset);
                sink.write(body.data() + offset, n);
              } else {
                sink.done();
              }
              return true;
            });
      } else if (req.path == "/redirect.json") {
        res.set_redirect(server.url("/latest.json"));
      } else if (req.path == "/error.json") {
        res.status = 500;
      } else {
        res.status = 404;
        res.set_content("not here", "text/plain");
      }
    });
  }};
  ut::TempDir temp{"tarvo-update-root"};
  mt::SigningKey key = mt::SigningKey::generate();
  std::vector<int> exit_codes;
};

TEST_F(UpdaterTest, CheckComparesStrictSemanticVersions) {
  // Only has to parse, since check() does not verify signatures; no installer is published for
  // this test.
  const std::string sig = mt::base64_of(mt::sign(key, "x", "ED", "file:x.deb"));
  struct Case {
    const char* version;
    bool offered;
  };
  // By the rules of semantic versions a pre-release ranks below its release (0.2.0-rc.1 < 0.2.0)
  // and build metadata does not count (0.2.0+build.7 equals 0.2.0). Parts compare as numbers, so
  // 0.10.0 is newer than 0.2.0 although it would sort lower as text.
  const Case cases[] = {
      {"0.2.0", false},     {"0.1.9", false}, {"0.2.0-rc.1", false}, {"0.2.0+build.7", false},
      {"0.2.1-beta", true}, {"0.3.0", true},  {"1.0.0+x", true},     {"0.10.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    publish("/latest.json", ut::manifest(c.version, server.url("/dl/x.deb"), sig));
    auto updater = make_updater(settings());
    auto r = updater->check();
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->has_value(), c.offered);
    if (c.offered) {
      EXPECT_EQ((*r)->version, c.version);
      EXPECT_EQ((*r)->current_version, "0.2.0");
      EXPECT_EQ((*r)->url, server.url("/dl/x.deb"));
      EXPECT_EQ((*r)->signature, sig);
    }
  }
  // A redirect to the manifest is followed (HTTPS only).
  publish("/latest.json", ut::manifest("0.3.0", server.url("/dl/x.deb"), sig));
  auto r = make_updater(settings("/redirect.json"))->check();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(r->has_value());
}

// A manifest that cannot be read is an error, never "no update".
TEST_F(UpdaterTest, ManifestsThatDoNotParseAreErrors) {
  const std::string sig = mt::base64_of(mt::sign(key, "x", "ED", "file:x.deb"));
  const std::string url = server.url("/dl/x.deb");
  // The Windows entry stays in place, so the error has to come from the search for this platform
  // and not from a missing `platforms` object.
  nlohmann::json no_platform = nlohmann::json::parse(ut::manifest("0.3.0", url, sig));
  no_platform["platforms"].erase("linux-x86_64");
  nlohmann::json plain_http = nlohmann::json::parse(ut::manifest("0.3.0", "http://127.0.0.1/x.deb", sig));
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  // The cases that are meant to fail late offer 0.3.0, because an offer that is not newer would
  // end as "no update" before the platform entry is read. The error fragment shows which check
  // refused the manifest.
  const Case cases[] = {
      {"not JSON", "<html>maintenance</html>", "not a JSON object"},
      {"an array", "[1]", "not a JSON object"},
      {"no version", R"({"platforms":{}})", "no version"},
      {"number version", R"({"version":3})", "no version"},
      {"leading v", ut::manifest("v0.3.0", url, sig), "not a semantic version"},
      {"two parts", ut::manifest("0.3", url, sig), "not a semantic version"},
      {"leading zero", ut::manifest("0.03.0", url, sig), "not a semantic version"},
      {"no entry for this platform", no_platform.dump(), "no entry for platform linux-x86_64"},
      {"plain HTTP installer", plain_http.dump(), "not HTTPS"},
      {"signature not Base64", ut::manifest("0.3.0", url, "###"), "invalid signature"},
      {"signature text broken", ut::manifest("0.3.0", url, mt::base64_of("untrusted comment: x\nAAAA\n")),
       "invalid signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish("/latest.json", c.body);
    auto r = make_updater(settings())->check();
    // Tests the outer expected: an empty optional would count as success here and fail the test,
    // which is the difference that matters.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
  }
}

TEST_F(UpdaterTest, CheckFailsOnTransportErrors) {
  struct Case {
    const char* name;
    std::function<void(UpdaterSettings&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"server error", [this](UpdaterSettings& s) { s.endpoint = server.url("/error.json"); }, "status 500"},
      {"missing manifest", [this](UpdaterSettings& s) { s.endpoint = server.url("/none.json"); },
       "status 404"},
      {"untrusted certificate (system store)", [](UpdaterSettings& s) { s.ca_file.clear(); },
       "Could not fetch the release manifest"},
      {"plain HTTP endpoint",
       [this](UpdaterSettings& s) { s.endpoint = "http" + server.url("/latest.json").substr(5); },
       "Could not fetch the release manifest"},
      {"no endpoint", [](UpdaterSettings& s) { s.endpoint.clear(); }, "not configured"},
  };
  // A good manifest with a newer version is in place, so a check that ignored the certificate or
  // the scheme would succeed and be noticed.
  publish("/latest.json", ut::manifest("0.3.0", server.url("/dl/x.deb"),
                                       mt::base64_of(mt::sign(key, "x", "ED", "file:x.deb"))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterSettings s = settings();
    c.change(s);
    auto r = make_updater(s)->check();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
  }
}

TEST_F(UpdaterTest, SignedInstallerIsHandedToTheDesktopThenTheProgramEnds) {
  // 300,007 bytes, more than libcurl hands over in one piece by default, so the file has to be put
  // together from several writes.
  const std::string file = std::string(300000, 'd') + "payload";
  // Covers both ways to the signed message: "ED" uses the hash gathered during the download, "Ed"
  // reads the finished file back.
  for (const char* algorithm : {"ED", "Ed"}) {
    SCOPED_TRACE(algorithm);
    ut::FakeOpener opener;
    exit_codes.clear();
    offer(DEB, file, mt::sign(key, file, algorithm, "timestamp:1700000000\tfile:" + std::string(DEB)));
    auto updater = make_updater(settings());
    Run run = install(*updater);
    ASSERT_TRUE(run.result) << run.result.error().text;
    EXPECT_EQ(run.downloaded, 1);
    EXPECT_EQ(run.received(), file.size());
    for (const auto& c : run.chunks) EXPECT_EQ(c.second, file.size());
    ASSERT_TRUE(opener.called());
    const std::filesystem::path handed(opener.argument());
    EXPECT_EQ(handed.filename(), DEB);
    EXPECT_EQ(opener.copied_file(), file);
    // The installer sits alone in a folder only we can enter.
    EXPECT_EQ(handed.parent_path().parent_path(), temp.path());
    EXPECT_EQ(std::filesystem::status(handed.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
  }
}

TEST_F(UpdaterTest, FileSignedWithTheMinisignToolIsAccepted) {
  // The tool is required: without it the test fails rather than being skipped.
  ASSERT_EQ(std::system("minisign -v >/dev/null 2>&1"), 0)
      << "the minisign tool is missing (install-deps.sh)";
  const std::string d = temp.path().string() + "/tool";
  std::filesystem::create_directories(d);
  const std::string file = std::string(70000, 'm') + "tool";
  std::ofstream(d + "/" + std::string(DEB)) << file;
  // -W makes a key without a password, so neither making the key nor signing stops at a prompt.
  ASSERT_EQ(std::system(("cd '" + d +
                         "' && minisign -G -W -p k.pub -s k.key >/dev/null 2>&1 && minisign -S -s k.key -m " +
                         std::string(DEB) + " >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::string pub = ut::read_file(d + "/k.pub");
  const std::string minisig = ut::read_file(d + "/" + std::string(DEB) + ".minisig");
  // The tool's files are read into memory first; afterwards only the updater's own folders appear
  // under `temp`.
  std::filesystem::remove_all(d);
  offer(DEB, file, minisig);
  UpdaterSettings s = settings();
  // The setting holds Base64 of the whole public-key file, comment line included, not just the key
  // line inside it.
  s.pubkey = mt::base64_of(pub);
  ut::FakeOpener opener;
  Run run = install(*make_updater(s));
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(opener.copied_file(), file);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
}

TEST_F(UpdaterTest, RefusedInstallersAreNeitherStartedNorKept) {
  const std::string file = std::string(200000, 'r') + "end";
  std::string flipped = file;
  // Turns one "r" (0x72) into "R" (0x52). The length stays the same, so the signature is the only
  // check that can notice.
  flipped[100] ^= 0x20;
  const std::string tc = "timestamp:1\tfile:" + std::string(DEB);
  struct Case {
    const char* name;
    std::string served;
    std::string minisig;
    const char* error;
  };
  // Each case breaks one thing and leaves the rest valid, so the expected text shows that the
  // intended check refused it. The legacy case matters on its own because "Ed" takes the path that
  // reads the file back.
  const Case cases[] = {
      {"flipped byte", flipped, mt::sign(key, file, "ED", tc), "does not match its signature"},
      {"flipped byte, legacy", flipped, mt::sign(key, file, "Ed", tc), "does not match its signature"},
      {"wrong key id", file, mt::sign(key, file, "ED", tc, mt::Spoil::key_id()), "different key"},
      {"broken global signature", file, mt::sign(key, file, "ED", tc, mt::Spoil::global_signature()),
       "trusted comment does not match"},
      {"signed for another file", file, mt::sign(key, file, "ED", "timestamp:1\tfile:Other_0.3.0_amd64.deb"),
       "made for \"Other_0.3.0_amd64.deb\""},
      {"no file named", file, mt::sign(key, file, "ED", "timestamp:1"), "Signature refused"},
      {"unsupported algorithm", file, mt::sign(key, file, "ED", tc, mt::Spoil::algorithm_tag("Ex")),
       "unsupported signature algorithm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ut::FakeOpener opener;
    exit_codes.clear();
    offer(DEB, c.served, c.minisig);
    Run run = install(*make_updater(settings()));
    ASSERT_FALSE(run.result);
    EXPECT_NE(run.result.error().text.find(c.error), std::string::npos) << run.result.error().text;
    EXPECT_EQ(run.downloaded, 1);  // refused after the download was reported complete
    EXPECT_FALSE(opener.called());
    EXPECT_TRUE(exit_codes.empty());
    EXPECT_TRUE(temp_is_empty());
  }
}

// The signed name is compared with the file the address names, decoded, not with the name it is saved under.
TEST_F(UpdaterTest, TheTrustedCommentNamesTheFileOfTheAddress) {
  const std::string file = std::string(50000, 'n') + "named";
  struct Case {
    const char* what;
    std::string in_address;  // the last segment as it stands in the manifest's address
    std::string served_as;   // the path the server sees, decoded
    std::string signed_for;  // the trusted comment's file
    bool accepted;
  };
  // Neither "~" nor "%" is kept in a saved name, so all of these files are stored as "installer".
  // The accepted cases show that this does not disturb the comparison, and the last one that a
  // signature made for "installer" does not pass.
  const Case cases[] = {
      {"a tilde", "tarvonett_0.3.0~rc1_amd64.deb", "tarvonett_0.3.0~rc1_amd64.deb",
       "tarvonett_0.3.0~rc1_amd64.deb", true},
      {"an encoded blank", "Tarvonett%200.3.0.deb", "Tarvonett 0.3.0.deb", "Tarvonett 0.3.0.deb", true},
      {"an encoded non-ASCII letter", "Tarvonett_bl%C3%A5_0.3.0.deb", "Tarvonett_bl\xc3\xa5_0.3.0.deb",
       "Tarvonett_bl\xc3\xa5_0.3.0.deb", true},
      {"a different name", "tarvonett_0.3.0~rc1_amd64.deb", "tarvonett_0.3.0~rc1_amd64.deb",
       "tarvonett_0.3.0~rc2_amd64.deb", false},
      {"the encoded form is not the name", "Tarvonett%200.3.0.deb", "Tarvonett 0.3.0.deb",
       "Tarvonett%200.3.0.deb", false},
      {"the name it is saved under is not the name", "Tarvonett%200.3.0.deb", "Tarvonett 0.3.0.deb",
       "installer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ut::FakeOpener opener;
    exit_codes.clear();
    // Published under the decoded path while the manifest carries the encoded one, since the
    // server decodes the path before the route looks it up.
    publish("/dl/" + c.served_as, file);
    publish("/latest.json", ut::manifest("0.3.0", server.url("/dl/" + c.in_address),
                                         mt::base64_of(mt::sign(key, file, "ED", "file:" + c.signed_for))));
    Run run = install(*make_updater(settings()));
    if (c.accepted) {
      ASSERT_TRUE(run.result) << run.result.error().text;
      EXPECT_EQ(opener.copied_file(), file);
      EXPECT_EQ(exit_codes, std::vector<int>{0});
    } else {
      ASSERT_FALSE(run.result);
      EXPECT_NE(run.result.error().text.find("Signature refused"), std::string::npos)
          << run.result.error().text;
      EXPECT_FALSE(opener.called());
      EXPECT_TRUE(exit_codes.empty());
    }
  }
}

TEST_F(UpdaterTest, TheSchemeOfTheInstallersAddressIsTakenInAnyCase) {
  const std::string file = std::string(20000, 's') + "scheme";
  publish("/dl/" + std::string(DEB), file);
  std::string address = server.url("/dl/" + std::string(DEB));
  ASSERT_TRUE(address.starts_with("https://"));
  // Only the five letters of the scheme change, so the address still leads to the published file.
  address.replace(0, 5, "HTTPS");
  publish("/latest.json", ut::manifest("0.3.0", address,
                                       mt::base64_of(mt::sign(key, file, "ED", "file:" + std::string(DEB)))));
  ut::FakeOpener opener;
  Run run = install(*make_updater(settings()));
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(opener.copied_file(), file);
}

TEST_F(UpdaterTest, DownloadFailuresReportNoProgress) {
  const std::string file(5000, 'z');
  const std::string minisig = mt::sign(key, file, "ED", "file:" + std::string(DEB));
  ut::FakeOpener opener;
  // Nothing is published at this address, so the server answers 404 with a short body. write_piece
  // sees the status before it keeps any of that, hence no progress calls.
  publish("/latest.json", ut::manifest("0.3.0", server.url("/dl/missing.deb"), mt::base64_of(minisig)));
  Run run = install(*make_updater(settings()));
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().text, "Download request failed with status: 404");
  EXPECT_TRUE(run.chunks.empty());
  EXPECT_EQ(run.downloaded, 0);

  // Over the size cap: announced (with a length) or counted (without one).
  offer(DEB, file, minisig);
  publish_chunked("/dl/chunked.deb", file);
  // The file has 5000 bytes and the cap is 4096. The first address announces the length, so the
  // download is refused before a byte is kept; the second announces none and is stopped once the
  // count would pass 4096. The signature names another file than the second address, which is
  // never reached.
  for (const std::string& path : {std::string("/dl/") + std::string(DEB), std::string("/dl/chunked.deb")}) {
    SCOPED_TRACE(path);
    publish("/latest.json", ut::manifest("0.3.0", server.url(path), mt::base64_of(minisig)));
    UpdaterSettings s = settings();
    s.max_installer_bytes = 4096;
    run = install(*make_updater(s));
    ASSERT_FALSE(run.result);
    EXPECT_NE(run.result.error().text.find("larger than 4096 bytes"), std::string::npos)
        << run.result.error().text;
    EXPECT_EQ(run.downloaded, 0);
  }
  EXPECT_FALSE(opener.called());
  EXPECT_TRUE(exit_codes.empty());
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(UpdaterTest, DownloadWithoutLengthReportsNoTotal) {
  const std::string file(50000, 'c');
  const std::string name = "Tarvonett_0.3.0_chunked.deb";
  publish_chunked("/dl/" + name, file);
  publish("/latest.json", ut::manifest("0.3.0", server.url("/dl/" + name),
                                       mt::base64_of(mt::sign(key, file, "ED", "file:" + name))));
  ut::FakeOpener opener;
  Run run = install(*make_updater(settings()));
  ASSERT_TRUE(run.result) << run.result.error().text;
  // Several calls are expected: the route sends 50,000 bytes as twelve pieces of 4096 and one of
  // 848.
  ASSERT_GT(run.chunks.size(), 1u);
  for (const auto& c : run.chunks) EXPECT_EQ(c.second, std::nullopt);
  EXPECT_EQ(run.received(), file.size());
  EXPECT_EQ(opener.copied_file(), file);
}

TEST_F(UpdaterTest, OpenerThatFailsLeavesNothingBehind) {
  const std::string file(1000, 'o');
  offer(DEB, file, mt::sign(key, file, "ED", "file:" + std::string(DEB)));
  // A non-zero exit makes download_and_install return before keep(), so the file and its folder
  // are removed and end_program is not called.
  ut::FakeOpener opener(/*exit_code=*/3);
  Run run = install(*make_updater(settings()));
  ASSERT_FALSE(run.result);
  EXPECT_NE(run.result.error().text.find("xdg-open ended with status 3"), std::string::npos);
  EXPECT_TRUE(exit_codes.empty());
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(UpdaterTest, AppImageIsStartedDirectly) {
  // Lies beside the download root, not in it, and carries the process id so that test programs
  // running at the same time do not share it.
  const std::filesystem::path started =
      temp.path().parent_path() / ("tarvo-appimage-" + std::to_string(::getpid()));
  std::filesystem::remove(started);
  // A shell script stands in for the AppImage; the kernel starts it through its "#!" line once the
  // updater has made it executable.
  const std::string file = "#!/bin/sh\necho started > '" + started.string() + "'\n";
  const std::string name = "Tarvonett-0.3.0-x86_64.AppImage";
  offer(name, file, mt::sign(key, file, "ED", "file:" + name));
  ut::FakeOpener opener;
  Run run = install(*make_updater(settings()));
  ASSERT_TRUE(run.result) << run.result.error().text;
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_FALSE(opener.called());
  // An AppImage is started but not waited for, so the marker may appear after install() has
  // returned; this waits up to 200 times 50 ms, ten seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(started); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ut::read_file(started), "started\n");
  std::filesystem::remove(started);
}

TEST(InstallerFileName, KeepsOnlyPlainNames) {
  struct Case {
    const char* url;
    const char* name;
  };
  // ".." and ".hidden" fail on the leading dot, "x%2F..%2Fy" on the "%", and the addresses without
  // a last segment on being empty. Query and fragment are cut off before the name is judged.
  const Case cases[] = {
      {"https://h/updates/Tarvonett_0.3.0_amd64.deb", "Tarvonett_0.3.0_amd64.deb"},
      {"https://h/a/T-0.3.0-x86_64.AppImage?sig=1#x", "T-0.3.0-x86_64.AppImage"},
      {"https://h/a/..", "installer"},
      {"https://h/a/.hidden", "installer"},
      {"https://h/a/", "installer"},
      {"https://h", "installer"},
      {"https://h/a/x%2F..%2Fy", "installer"},
      {"https://h/a/sp ace.deb", "installer"},
  };
  for (const Case& c : cases) EXPECT_EQ(installer_file_name(c.url), c.name) << c.url;
}

TEST(InstallerAddressName, IsTheDecodedLastSegment) {
  // In "bad%zz%4.deb" the first "%" is followed by no hex digit and the second by just one, so
  // both stay in the name.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/u/Tarvonett%200.3.0.deb", "Tarvonett 0.3.0.deb"},
      {"https://h/u/a%2Fb.deb?x=%20#y", "a/b.deb"},  // decoded after the split: one segment
      {"https://h/u/bad%zz%4.deb", "bad%zz%4.deb"},    // not an escape: kept as it stands
      {"https://h/u/end%", "end%"},
      {"https://h/u/", ""},
      {"https://h", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(installer_address_name(url), want) << url;
  const std::pair<const char*, bool> schemes[] = {
      {"https://h/x", true}, {"HTTPS://h/x", true}, {"HtTpS://h/x", true},
      {"http://h/x", false}, {"httpsx://h", false}, {"https:/h", false}, {"", false},
  };
  for (const auto& [url, want] : schemes) EXPECT_EQ(is_https(url), want) << url;
}

}  // namespace
}  // namespace shell
