/*
 * Checks the access decision against the policy that the program itself generates, not a hand-made
 * table. The main test runs a list of callers, addresses and commands through origin_of_url and
 * decide, the same two steps a real request depends on. The others go through the whole grant
 * table, add a denial to the capability, and pin the wording of the error texts. A change to the
 * granted labels or commands can therefore make these tests fail without any change in the
 * checking code.
 */
#include "shell/core/access.hpp"

#include <gtest/gtest.h>

#include "kontekst/kontekst.hpp"

namespace shell::core {
namespace {

// The Context is built on the first call and kept for the whole run, so the returned reference and
// the entry pointers taken from it stay valid. Empty assets will do, since just the access part is
// read.
const kontekst::AccessPolicy& policy() {
  static const kontekst::Context ctx = *kontekst::generer_kontekst(kontekst::EmbeddedAssets{});
  return ctx.access;
}

constexpr const char* LOCAL = "tarvo://tarvo.localhost/index.html";
constexpr const char* REMOTE = "https://example.com/side";

// Each row is one caller and one request. The refusal column holds the exact expected error, so a
// row checks both the verdict and that the name comes back as it was requested.
TEST(Access, DecidesByWebViewLabelAndOrigin) {
  struct Case {
    const char* what;
    const char* webview;
    const char* window;
    const char* url;
    const char* command;
    const char* refusal;  // null: allowed
  };
  // Rows that differ in one respect from an allowed one show which input decides: "main-Chrome"
  // against "main-chrome" for case, "main-chrome-2" for matching the whole label, and REMOTE in
  // place of LOCAL for the origin. The address rows use the own command "hent_state", which needs
  // no grant on a local page, so a refusal there can come from the origin alone.
  const Case cases[] = {
      {"chrome listens", "main-chrome", "main", LOCAL, "shell:event|listen", nullptr},
      {"chrome of a second window", "main-3-chrome", "main-3", LOCAL, "shell:event|unlisten", nullptr},
      {"archive tab asks its window's title", "main-2-arkiv-15", "main-2",
       "tarvo://tarvo.localhost/arkiv.html?id=15", "shell:window|title", nullptr},
      {"new-tab page calls an own command", "fane-4", "main", "tarvo://tarvo.localhost/nyfane.html",
       "hent_innstillinger", nullptr},
      {"new-tab page may not listen", "fane-4", "main", "tarvo://tarvo.localhost/nyfane.html",
       "shell:event|listen", "Command shell:event|listen not allowed by ACL"},
      {"remote page calls an own command", "fane-4", "main", REMOTE, "hent_state",
       "Command hent_state not allowed by ACL"},
      {"remote page asks the version", "fane-4", "main", REMOTE, "shell:app|version",
       "Command shell:app|version not allowed by ACL"},
      {"drag ghost: no shell command", "drag-ghost", "drag-ghost", "tarvo://tarvo.localhost/drag-ghost.html",
       "shell:event|listen", "Command shell:event|listen not allowed by ACL"},
      {"drag ghost: own commands", "drag-ghost", "drag-ghost", "tarvo://tarvo.localhost/drag-ghost.html",
       "hent_state", nullptr},
      {"menu popup asks whether maximised", "meny-popup", "meny-popup", "tarvo://tarvo.localhost/menu.html",
       "shell:window|is_maximized", nullptr},
      {"menu popup may not close a window", "meny-popup", "meny-popup", "tarvo://tarvo.localhost/menu.html",
       "shell:window|close", "Command shell:window|close not allowed by ACL"},
      {"labels match case-sensitively", "main-Chrome", "main", LOCAL, "shell:event|listen",
       "Command shell:event|listen not allowed by ACL"},
      {"labels match whole", "main-chrome-2", "main", LOCAL, "shell:event|listen",
       "Command shell:event|listen not allowed by ACL"},
      {"trailing star matches the empty run", "x-arkiv-", "x", LOCAL, "shell:event|listen", nullptr},
      {"the window label never grants", "fane-3", "main", LOCAL, "shell:event|listen",
       "Command shell:event|listen not allowed by ACL"},
      {"not even a window label that matches a pattern", "fane-3", "meny-popup", LOCAL, "shell:event|listen",
       "Command shell:event|listen not allowed by ACL"},
      {"chrome showing a remote page", "main-chrome", "main", REMOTE, "shell:event|listen",
       "Command shell:event|listen not allowed by ACL"},
      {"command names match exactly", "main-chrome", "main", LOCAL, "shell:event|Listen",
       "Command shell:event|Listen not allowed by ACL"},
      {"unknown shell module", "main-chrome", "main", LOCAL, "shell:fly|opp",
       "Command shell:fly|opp not allowed by ACL"},
      {"unknown own command passes to the router", "main-chrome", "main", LOCAL, "finnes_ikke", nullptr},
      {"local host in another scheme is remote", "main-chrome", "main", "https://tarvo.localhost/index.html",
       "hent_state", "Command hent_state not allowed by ACL"},
      {"look-alike host is remote", "main-chrome", "main", "tarvo://tarvo.localhost.example.com/",
       "hent_state", "Command hent_state not allowed by ACL"},
      {"user info is not the host", "main-chrome", "main", "tarvo://tarvo.localhost@example.com/",
       "hent_state", "Command hent_state not allowed by ACL"},
      {"scheme and host ignore ASCII case", "main-chrome", "main", "TARVO://Tarvo.LocalHost/index.html",
       "shell:event|listen", nullptr},
      {"the command origin is not the page origin", "main-chrome", "main", "http://ipc.localhost/",
       "hent_state", "Command hent_state not allowed by ACL"},
      {"an error page is remote", "fane-1", "main", "chrome-error://chromewebdata/", "hent_state",
       "Command hent_state not allowed by ACL"},
      {"no address is remote", "fane-1", "main", "", "hent_state", "Command hent_state not allowed by ACL"},
  };
  for (const Case& c : cases) {
    // Adds the row's description to a failure message, as the assertions below are shared by the
    // whole list.
    SCOPED_TRACE(c.what);
    // The window label goes before the web view label here, the reverse of the order in Case. Both
    // are plain strings, so a swap would compile.
    const auto d = decide(policy(), c.command, c.window, c.webview, origin_of_url(c.url));
    if (c.refusal == nullptr) {
      // ASSERT leaves the test at the first wrong verdict, which keeps the code below from reading
      // a value that isn't there. The error is streamed just on failure, when it exists.
      ASSERT_TRUE(d.has_value()) << d.error();
      const std::string_view name = c.command;
      if (name.starts_with("shell:")) {
        EXPECT_EQ(d->kind, CommandKind::shell);
        // One entry is expected although several label patterns exist, because the patterns sit
        // together in a single grant entry and are not spread over several.
        EXPECT_EQ(d->entries.size(), 1u);
        // Joining module and command again must give the requested name, which proves that the
        // split lost nothing.
        EXPECT_EQ("shell:" + d->module + "|" + d->command, name);
      } else {
        EXPECT_EQ(d->kind, CommandKind::own);
        EXPECT_EQ(d->command, name);
      }
    } else {
      ASSERT_FALSE(d.has_value());
      EXPECT_EQ(d.error(), c.refusal);
    }
  }
}

// Walks the generated table, so a newly granted command is covered without editing the test. Each
// name must yield one entry for the eleven interface labels and none for "fane-1", "drag-ghost" or
// "main". The window label is "main" throughout, so the web view label alone makes the difference.
TEST(Access, EveryGrantedCommandIsOpenToEveryPatternAndNoneToATab) {
  for (const auto& [name, entries] : policy().table.allowed) {
    for (const char* label :
         {"main-chrome", "main-settings", "main-2-bokmerker", "main-downloads", "main-history",
          "main-arkiv-1", "bm-bekreft", "bm-gruppemeny", "bm-popup", "meny-popup", "skjold-popup"})
      EXPECT_EQ(check_access(policy().table, name, "main", label, origin_of_url(LOCAL)).size(), 1u)
          << name << " " << label;
    for (const char* label : {"fane-1", "drag-ghost", "main"})
      EXPECT_TRUE(check_access(policy().table, name, "main", label, origin_of_url(LOCAL)).empty())
          << name << " " << label;
  }
}

// Starts from the program's real capability and adds one deny permission, leaving the grant for
// listen in place. The refusal thus shows that the denied set is consulted before the grants, and
// the unlisten check shows that the denial covers no more than its own name.
TEST(Access, DeniedNamesAreRefusedEvenWhenGranted) {
  kontekst::Capability c = kontekst::ui_tilgang();
  c.permissions.push_back("core:event:deny-listen");
  const auto p = kontekst::resolve_access_policy(kontekst::shell_manifests(), c);
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(decide(*p, "shell:event|listen", "main", "main-chrome", origin_of_url(LOCAL)).has_value());
  EXPECT_TRUE(decide(*p, "shell:event|unlisten", "main", "main-chrome", origin_of_url(LOCAL)).has_value());
}

// The two texts treat a shell name differently: not found drops "shell:menu|", while not allowed
// keeps the full name.
TEST(Access, NotFoundTextNamesWhatTheHandlerLacks) {
  EXPECT_EQ(not_found_text("finnes_ikke"), "Command finnes_ikke not found");
  EXPECT_EQ(not_found_text("shell:menu|popup"), "Command popup not found");
  EXPECT_EQ(not_allowed_text("shell:menu|popup"), "Command shell:menu|popup not allowed by ACL");
}

}  // namespace
}  // namespace shell::core
