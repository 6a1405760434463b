/*
 * Checks the built context field by field, then the two mechanisms behind it: policy resolution
 * and the start-up thread. Most context tests call the builder directly on the test's own thread
 * through a small helper; the last test goes through the threaded path. The policy tests start
 * from the real manifests and capability and change one thing, so a failure or a new denied entry
 * comes from that change. The expected counts are tied to each other, so a change to the granted
 * commands has to be carried through several of them.
 */
#include "kontekst/kontekst.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "kontekst/traad.hpp"

namespace kontekst {
namespace {

Context make() {
  auto ctx = generer_kontekst(EmbeddedAssets{});
  // EXPECT rather than ASSERT, because a fatal assertion expands to a bare return and cannot stand
  // in a function that returns a value.
  EXPECT_TRUE(ctx.has_value()) << (ctx ? "" : ctx.error().text);
  return std::move(*ctx);
}

TEST(GenererKontekst, IdentityAndConfiguration) {
  const Context ctx = make();
  EXPECT_EQ(ctx.product_name, "Tarvonett");
  EXPECT_EQ(ctx.version, "0.2.0");
  EXPECT_EQ(ctx.package.version, *Semver::parse("0.2.0"));
  EXPECT_EQ(ctx.package.name, "Tarvonett");
  EXPECT_EQ(ctx.package.description, "Tarvonett — lett nettleser med innebygd adblock");
  EXPECT_EQ(ctx.identifier, "no.tarvo.browser");
  EXPECT_EQ(
      ctx.csp,
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src "
      "'self' data:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost");
  EXPECT_EQ(ctx.csp.size(), 178u);
  EXPECT_TRUE(ctx.with_global_page_api);
  EXPECT_EQ(ctx.frontend_dist, "../src");
  EXPECT_EQ(ctx.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  // Fatal, because the two checks below index element 0.
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(ctx.updater.endpoints[0].ends_with("/updates/browser/latest.json"));
}

TEST(GenererKontekst, KeepsTheAssetsRecordItIsGiven) {
  static constexpr EmbeddedFile files[] = {{"/index.html", "x", 1, "text/html; charset=utf-8"}};
  auto ctx = generer_kontekst(EmbeddedAssets(files, {}, {}));
  ASSERT_TRUE(ctx.has_value());
  ASSERT_NE(ctx->assets.find("/index.html"), nullptr);
  EXPECT_EQ(ctx->assets.find("/index.html")->brotli, "x");
}

// The update key is the minisign public-key file committed beside the code, in Base64.
TEST(GenererKontekst, UpdateKeyIsTheCommittedMinisignPublicKey) {
  // sodium_init returns 1 when the library is already initialised and a negative number on
  // failure, so 0 and 1 both pass.
  ASSERT_GE(sodium_init(), 0);
  const Context ctx = make();
  // Base64 turns 3 bytes into 4 characters: 114 bytes are 38 groups, so 152 characters with no
  // padding.
  ASSERT_EQ(ctx.updater.pubkey.size(), 152u);
  std::string file(114, '\0');
  std::size_t len = 0;
  // The null after the size means no characters are skipped, and the null end pointer makes the
  // call fail unless the whole input is consumed. Stray whitespace in the constant would therefore
  // fail here.
  ASSERT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), ctx.updater.pubkey.data(),
                        ctx.updater.pubkey.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  ASSERT_EQ(len, 114u);

  // Binary mode keeps the line endings as they are on disk, since the comparison is byte for byte.
  std::ifstream in(TARVO_KONTEKST_DIR "/tarvonett.pub", std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_EQ(file, committed.str());

  // Two LF-terminated lines: the comment naming the key id, then Base64 of "Ed" ‖ key id ‖ key.
  const std::string prefix = "untrusted comment: minisign public key: ";
  ASSERT_TRUE(file.starts_with(prefix));
  const auto nl = file.find('\n');
  // Sixteen hex digits, the 8-byte key id, stand between the prefix and the first newline.
  ASSERT_EQ(nl, prefix.size() + 16);
  ASSERT_EQ(file.back(), '\n');
  // Takes the second line without its newline. The prefix is 40 characters, so nl is 56 and the
  // line has 114 - 56 - 2 = 56 characters, which decode to 42 bytes.
  const std::string line = file.substr(nl + 1, file.size() - nl - 2);
  // 42 bytes: 2 for the algorithm mark, 8 for the key id and 32 for the key itself.
  unsigned char key[42];
  ASSERT_EQ(sodium_base642bin(key, sizeof key, line.data(), line.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(len, 42u);
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
  // minisign prints the id as a little-endian 64-bit number in upper-case hex.
  char id[17];
  // Walks the id backwards: i = 0 prints key[9] and i = 7 prints key[2]. Each call writes two
  // digits and a terminator that the next call overwrites; the last terminator lands in id[16],
  // hence the 17 characters.
  for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", key[2 + 7 - i]);
  EXPECT_EQ(file.substr(prefix.size(), 16), id);
}

TEST(GenererKontekst, DefaultWindowIconIsTransparentAtItsCorners) {
  const WindowIcon icon = make().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of 4 bytes each. Fatal, because the lambda below indexes without a bounds
  // check.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row by row as RGBA, with alpha at offset 3: (16, 0) reads byte 16 * 4 + 3 = 67.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 1}, {30, 30}})
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(16, 0), 255);  // the square reaches the edges between its rounded corners
}

TEST(GenererKontekst, AccessTableHoldsTheGrantedShellCommands) {
  const Context ctx = make();
  const AccessTable& t = ctx.access.table;
  EXPECT_EQ(t.allowed.size(), 96u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_FALSE(t.own_commands_listed);

  // Compared by position further down, so the order of the resolved labels counts as well as their
  // content.
  const std::vector<std::string> patterns = {"*-arkiv-*", "*-bokmerker", "*-chrome",    "*-downloads",
                                             "*-history", "*-settings",  "bm-bekreft",  "bm-gruppemeny",
                                             "bm-popup",  "meny-popup",  "skjold-popup"};
  std::map<std::string, int> per_module;
  std::size_t compiled = 0;
  const GlobPattern* first_pattern = nullptr;
  for (const auto& [name, entries] : t.allowed) {
    ASSERT_TRUE(name.starts_with("shell:")) << name;
    // Cuts the module out of the command name. "shell:" is 6 characters; in "shell:window|title"
    // the bar is at 12, so substr(6, 6) gives "window".
    ++per_module[name.substr(6, name.find('|') - 6)];
    ASSERT_EQ(entries.size(), 1u) << name;
    const GrantEntry& e = entries[0];
    EXPECT_FALSE(e.scope_key.has_value());
    EXPECT_TRUE(e.window_labels.empty());
    EXPECT_TRUE(e.context.local);
    ASSERT_EQ(e.webview_labels.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) EXPECT_EQ(e.webview_labels[i].text(), patterns[i]);
    compiled += e.webview_labels.size();
    // Each entry holds its own compiled copies.
    if (first_pattern != nullptr) {
      // Compares addresses, not text: the first pattern of this entry must be a different object
      // from that of the entry before it.
      EXPECT_NE(&e.webview_labels[0], first_pattern);
    }
    first_pattern = &e.webview_labels[0];
  }
  // 96 commands times 11 patterns.
  EXPECT_EQ(compiled, 1056u);
  // The module counts add up to the 96 allowed commands, so granting or withdrawing a command
  // changes both figures.
  EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"updater", 4},
                                                    {"webview", 4},
                                                    {"window", 28}}));
  for (const char* name :
       {"shell:event|listen", "shell:event|unlisten", "shell:window|is_maximized", "shell:window|title",
        "shell:window|internal_toggle_maximize", "shell:app|version"})
    EXPECT_TRUE(t.allowed.contains(name)) << name;
  // These commands must have no key in the allowed map at all.
  for (const char* name : {"shell:window|close", "shell:window|start_dragging", "shell:window|set_title",
                           "shell:webview|create", "shell:app|show"})
    EXPECT_FALSE(t.allowed.contains(name)) << name;
}

TEST(GenererKontekst, ManifestsDescribeEveryShellCommand) {
  const Context ctx = make();
  const auto& m = ctx.access.manifests;
  struct Row {
    const char* manifest;
    std::size_t permissions;
    std::size_t default_members;
  };
  // Each row gives the manifest, its number of permissions and the size of its default set.
  // Leaving out "core", whose 9 members stand for the nine "core:" manifests, the default sets add
  // up to 96, the size of the allowed map.
  const Row rows[] = {{"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
                      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
                      {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
                      {"core:window", 156, 28}, {"updater", 8, 4}};
  // With equal sizes and each row found below, the map can hold no manifest beyond those listed.
  ASSERT_EQ(m.size(), std::size(rows));
  std::size_t permissions = 0, sets = 0;
  for (const Row& r : rows) {
    ASSERT_TRUE(m.contains(r.manifest)) << r.manifest;
    const Manifest& man = m.find(r.manifest)->second;
    EXPECT_EQ(man.permissions.size(), r.permissions) << r.manifest;
    EXPECT_EQ(man.default_set.permissions.size(), r.default_members) << r.manifest;
    EXPECT_EQ(man.default_set.identifier, "default");
    EXPECT_TRUE(man.default_set.description.empty());
    EXPECT_TRUE(man.sets.empty());
    permissions += man.permissions.size();
    // The 1 is the default set, which is held apart from the named sets; with no named sets, 11
    // manifests give 11.
    sets += 1 + man.sets.size();
    // One allowing and one denying permission per command.
    for (const auto& [id, p] : man.permissions)
      EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << r.manifest << " " << id;
  }
  // With one allowing and one denying permission for each command, 334 permissions describe 167
  // commands.
  EXPECT_EQ(permissions, 334u);
  EXPECT_EQ(sets, 11u);
  EXPECT_EQ(m.find("core")->second.default_set.permissions.front(), "core:app:default");
}

TEST(ResolveAccessPolicy, FailsOnABrokenCapability) {
  Capability bad_pattern = ui_tilgang();
  // The pattern compiler refuses "[", and that failure must surface from the resolver instead of
  // the label being dropped.
  bad_pattern.webview_labels.push_back("fane-[0-9]");
  EXPECT_FALSE(resolve_access_policy(shell_manifests(), bad_pattern).has_value());

  Capability unknown = ui_tilgang();
  unknown.permissions.push_back("core:window:allow-fly");
  auto r = resolve_access_policy(shell_manifests(), unknown);
  ASSERT_FALSE(r.has_value());
  // The error has to name the permission that was not found, so that a bad capability can be
  // traced.
  EXPECT_NE(r.error().text.find("allow-fly"), std::string::npos);
}

TEST(ResolveAccessPolicy, DenyingPermissionsFillTheDeniedMap) {
  Capability c = ui_tilgang();
  // A denying permission is recorded under the same command key form as an allowing one, but in
  // the denied map.
  c.permissions.push_back("core:window:deny-title");
  auto r = resolve_access_policy(shell_manifests(), c);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->table.denied.size(), 1u);
  EXPECT_TRUE(r->table.denied.contains("shell:window|title"));
}

TEST(KjoerPaaEgenTraad, RunsOnANamedThreadWithTheStackAsked) {
  std::size_t stack = 0;
  // 15 bytes of name plus the terminator, the most Linux keeps.
  char name[16] = {};
  auto r = kjoer_paa_egen_traad("kontekst", KONTEKST_STAKK, [&] {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size is what the thread really got and
    // not just what was asked for.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_GE(stack, 8u * 1024 * 1024);
  // The bounds leave room for rounding up, yet still fail if the requested size is ignored in
  // favour of one of 9 MiB or more.
  EXPECT_LT(stack, 9u * 1024 * 1024);
  EXPECT_STREQ(name, "kontekst");
}

TEST(KjoerPaaEgenTraad, ReportsAThreadThatCannotBeMade) {
  bool ran = false;
  // pthread_attr_setstacksize rejects a size below the minimum, so the call fails before any
  // thread is created and the body cannot run.
  auto r = kjoer_paa_egen_traad("kontekst", 1, [&] { ran = true; });  // below the system's minimum
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text.starts_with("unable to create thread with ")) << r.error().text;
  EXPECT_FALSE(ran);
}

TEST(ByggPaaEgenTraad, GivesTheContext) {
  auto ctx = bygg_paa_egen_traad(EmbeddedAssets{});
  ASSERT_TRUE(ctx.has_value()) << ctx.error().text;
  EXPECT_EQ(ctx->version, "0.2.0");
  // The same count as in the direct build shows that the policy came through the thread intact.
  EXPECT_EQ(ctx->access.table.allowed.size(), 96u);
}

}  // namespace
}  // namespace kontekst
