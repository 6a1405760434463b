// The browser started the way `run` starts it: the Qt platform prepared on the main thread before the
// program's state and Context exist, then the shell over them. The prepared platform serves the local pages,
// the chrome of "main" draws its tab from the program's answer, and the web engine keeps its files in the
// application folder the Context names. One case: the web engine starts once per process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

#include "kontekst/kontekst.hpp"
#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "src/lib.hpp"
#include "src/oppsett.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "ui_assets.hpp"

namespace {

TEST(Oppstart, PreparedPlatformServesTheChromeAndKeepsItsFilesInTheAppFolder) {
  const tarvo::e2e::TempHjem hjem("tarvo-oppstart");
  ASSERT_TRUE(hjem.ok());
  hjem.sett_miljo();

  auto backend = shell::qt::make_backend();
  backend->prepare(kontekst::LOCAL_SCHEME);
  shell::AppBuilder builder = tarvo::bygg_app({});
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  ASSERT_TRUE(kontekst.has_value());
  tarvo::e2e::oppdatering_til_loopback(*kontekst);

  std::atomic<bool> forer_ferdig{false};
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    if (auto r = tarvo::oppsett(app); !r) return r;
    app.spawn([app, &forer_ferdig] {
      using tarvo::e2e::vent_paa;
      // Served by the scheme handler the preparation installed.
      EXPECT_EQ(vent_paa(app, "main-chrome", "location.protocol", "\"tarvo:\""), "\"tarvo:\"");
      // One tab, drawn active: the chrome's start reached the router and used its answer.
      EXPECT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('#faner .fane.aktiv').length", "1"),
                "1");
      EXPECT_EQ(vent_paa(app, "main-chrome", "document.querySelectorAll('#faner .fane').length", "1"), "1");
      forer_ferdig = true;
      app.exit(0);
    });
    return {};
  });
  EXPECT_EQ(std::move(builder).run(std::move(*kontekst), std::move(backend)), 0);
  EXPECT_TRUE(forer_ferdig.load()) << "the driver did not finish";

  const std::filesystem::path app_mappe = hjem.sti() / "data" / "no.tarvo.browser";
  EXPECT_TRUE(std::filesystem::is_directory(app_mappe / "webengine")) << app_mappe;
}

}  // namespace
