/*
 * Sends events through the headless shell and checks which web views received them and with what
 * text. The fixture builds the windows first and then registers the listeners, since these are
 * addressed by web view label. Each test emits and then reads the deliveries back per label.
 */
#include "src/felles/chrome_hendelser.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"

namespace tarvo {
namespace {

using shell::headless::DeliveredEvent;
using shell::headless::HeadlessDriver;

// Two browser windows, each with its chrome page, and a tab in the first; every web view listens on its
// own web view for the events the chrome pages get.
class ChromeHendelser : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::PagePolicy policy;
    policy.allow_shell_command = [](auto&&...) { return true; };
    driver_ = HeadlessDriver::start(shell::AppBuilder(), std::move(policy));
    shell::App app = driver_->app();
    driver_->run_on_main([&] {
      for (const char* label : {"main", "main-2"}) {
        shell::WindowSpec spec;
        spec.label = label;
        auto vindu = app.build_window(std::move(spec));
        ASSERT_TRUE(vindu.has_value());
        auto chrome = vindu->add_child(
            shell::WebViewSpec{.label = std::string(label) + "-chrome", .page = shell::AppPage{"index.html"}},
            {0, 0}, {800, 114});
        ASSERT_TRUE(chrome.has_value());
      }
      // The tab starts where the chrome's 114 pixels end, and 114 + 486 fills a height of 600.
      auto fane = app.window("main")->add_child(
          shell::WebViewSpec{.label = "fane-1", .page = shell::AppPage{"nyfane.html"}}, {0, 114}, {800, 486});
      ASSERT_TRUE(fane.has_value());
    });
    for (const char* view : VIEWS) {
      for (const char* event : {"fane-lagt-til", "snarvei"}) {
        // A failed listen becomes an empty string here, so it fails the same comparison as an
        // answer that does not begin with "ok:".
        ASSERT_EQ(driver_->listen(view, event, /*own=*/true).value_or("").substr(0, 3), "ok:") << view;
      }
    }
  }

  // Waits for the driver to go idle before copying the list, so that events already sent are in
  // it. Nothing empties the list between calls: a second look in the same test still holds the
  // earlier deliveries.
  std::vector<DeliveredEvent> events(const char* view) {
    driver_->idle();
    return driver_->webview_info(view)->events;
  }

  static constexpr const char* VIEWS[] = {"main-chrome", "main-2-chrome", "fane-1"};
  std::unique_ptr<HeadlessDriver> driver_;
};

TEST_F(ChromeHendelser, AnEventReachesOnlyThatWindowsChrome) {
  shell::App app = driver_->app();
  // Keys in byte order, whatever order the caller built them in.
  emit_til_chrome(app, "main-2", "fane-lagt-til", nlohmann::json{{"id", 3}, {"aktiv", false}});
  EXPECT_EQ(events("main-2-chrome"),
            (std::vector<DeliveredEvent>{{"fane-lagt-til", R"({"aktiv":false,"id":3})"}}));
  EXPECT_TRUE(events("main-chrome").empty());
  EXPECT_TRUE(events("fane-1").empty());

  // "main" is a prefix of "main-2", so this send also shows that labels are compared whole: the
  // other window's list stays at the one event from before.
  emit_til_chrome(app, "main", "fane-lagt-til", nlohmann::json{{"id", 1}});
  EXPECT_EQ(events("main-chrome"), (std::vector<DeliveredEvent>{{"fane-lagt-til", R"({"id":1})"}}));
  EXPECT_EQ(events("main-2-chrome").size(), 1u);
  EXPECT_TRUE(events("fane-1").empty());
}

TEST_F(ChromeHendelser, TextPayloadTravelsAsAJsonString) {
  emit_til_chrome_tekst(driver_->app(), "main", "snarvei", "ny-fane");
  EXPECT_EQ(events("main-chrome"), (std::vector<DeliveredEvent>{{"snarvei", "\"ny-fane\""}}));
  // A quote inside the text must arrive escaped. The list now holds both events, hence the look at
  // the last one.
  emit_til_chrome_tekst(driver_->app(), "main", "snarvei", "a\"b");
  EXPECT_EQ(events("main-chrome").back().payload, R"("a\"b")");
}

TEST_F(ChromeHendelser, UnknownWindowsAndBadNamesAreDroppedSilently) {
  shell::App app = driver_->app();
  // The first send names a window that was never built, the second an event name with a space and
  // an exclamation mark.
  emit_til_chrome(app, "main-9", "fane-lagt-til", nlohmann::json{{"id", 1}});
  emit_til_chrome(app, "main", "ugyldig navn!", nlohmann::json::object());
  emit_til_chrome_tekst(app, "fane", "snarvei",
                        "x");  // "fane-chrome" does not exist; "fane-1" must not hear it
  for (const char* view : VIEWS) EXPECT_TRUE(events(view).empty()) << view;
  EXPECT_EQ(chrome_etikett("main-3"), "main-3-chrome");
}

}  // namespace
}  // namespace tarvo
