// The threading rules of the runtime, exercised through the headless backend: FIFO across threads, W vs Q,
// label reservation and release, inline calls on main, no program callback inside a platform call.
#include "shell/runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "shell/headless/driver.hpp"
#include "shell/text.hpp"

namespace shell {
namespace {

using headless::HeadlessDriver;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

PagePolicy local_policy() {
  PagePolicy p;
  p.allow_shell_command = [](std::string_view, std::string_view, std::string_view label, const Origin& o) {
    return o.local && label.ends_with("-chrome");
  };
  return p;
}

WindowSpec browser_window(std::string label) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.title = "T";
  spec.inner_size = {1280, 820};
  spec.decorations = false;
  return spec;
}

WindowSpec popup(std::string label, std::string page) {
  WindowSpec spec = browser_window(label);
  spec.inner_size = {250, 40};
  spec.webview = WebViewSpec{.label = label, .page = AppPage{std::move(page)}};
  return spec;
}

std::vector<std::string> only(const std::vector<std::string>& log, std::string_view needle) {
  std::vector<std::string> out;
  for (const auto& l : log) {
    if (l.find(needle) != std::string::npos) out.push_back(l);
  }
  return out;
}

// Setup may build a window and its web view synchronously and query it: waited calls on main run inline.
TEST(Runtime, SetupBuildsAndQueriesInlineOnMain) {
  std::string answer;
  AppBuilder b;
  b.setup([&](App& app) -> Result<void> {
    auto w = app.build_window(browser_window("main"));
    if (!w) return std::unexpected(w.error());
    auto chrome = w->add_child({.label = "main-chrome", .page = AppPage{"index.html"}}, {0, 0}, {1280, 114});
    if (!chrome) return std::unexpected(chrome.error());
    auto size = w->inner_size();
    auto url = chrome->url();
    if (!size || !url) return fail("query failed");
    answer = detail::cat(size->width, "x", size->height, " ", *url);
    return {};
  });
  headless::Options opt;
  opt.scale_factor = 1.5;
  auto d = HeadlessDriver::start(std::move(b), local_policy(), opt);
  ASSERT_FALSE(d->exit_code());
  EXPECT_EQ(answer, "1920x1230 tarvo://tarvo.localhost/index.html");
}

TEST(Runtime, SetupFailureEndsWith101) {
  AppBuilder b;
  b.setup([](App&) -> Result<void> { return fail("no"); });
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  EXPECT_EQ(d->exit_code(), 101);
}

// A task's requests are carried out in the order it made them; the waited child creation and the query
// come after the queued build, and the later move after both.
TEST(Runtime, WorkerRequestsKeepTheirOrder) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  std::promise<std::string> got;
  app.spawn([&] {
    auto w = app.build_window(browser_window("main-1"));
    auto chrome =
        w->add_child({.label = "main-1-chrome", .page = AppPage{"index.html"}}, {0, 0}, {1280, 114});
    (void)w->set_position({-5, 7});
    (void)chrome->set_position({0, 10});
    auto pos = w->outer_position();
    got.set_value(chrome && pos ? detail::cat(pos->x, ",", pos->y) : std::string("error"));
  });
  EXPECT_EQ(got.get_future().get(), "-5,7");
  d->idle();
  EXPECT_THAT(d->request_log(), ElementsAre("build main-1", "view main-1-chrome in main-1 0,0 1280x114",
                                            "position main-1 -5,7", "move main-1-chrome 0,10"));
}

// Q requests return at once; W calls wait for the main thread.
TEST(Runtime, QueuedCallsDoNotWaitButQueriesDo) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  ASSERT_TRUE(app.build_window(browser_window("main")));
  d->idle();

  std::latch release(1);
  std::promise<void> main_blocked;
  app.post_main([&] {
    main_blocked.set_value();
    release.wait();
  });
  main_blocked.get_future().wait();

  auto w = app.window("main");
  ASSERT_TRUE(w);
  std::atomic<bool> queued_returned{false};
  std::atomic<bool> query_returned{false};
  std::thread worker([&] {
    (void)w->set_position({1, 2});  // Q
    (void)app.emit_to("main", "x", "{}");
    queued_returned = true;
    (void)w->inner_size();  // W
    query_returned = true;
  });
  while (!queued_returned) std::this_thread::yield();
  // Main is still blocked: the queued calls came back, the query cannot have.
  EXPECT_FALSE(query_returned);
  release.count_down();
  worker.join();
  EXPECT_TRUE(query_returned);
  EXPECT_THAT(only(d->request_log(), "position"), ElementsAre("position main 1,2"));
}

// Rule 3 from several threads: one build per label wins, lookups see it at once, and a close frees the
// label only when carried out, so "close X, then build X" from one task works.
TEST(Runtime, LabelsAreReservedAtOnceFromEveryThread) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  constexpr int kThreads = 8;
  std::atomic<int> won{0};
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      sync.arrive_and_wait();
      auto r = app.build_window(popup("drag-ghost", "drag-ghost.html"));
      if (r) {
        ++won;
        // Visible to lookups right after the request, before the main thread built it.
        EXPECT_TRUE(app.window("drag-ghost"));
        EXPECT_TRUE(app.webview("drag-ghost"));
      } else {
        EXPECT_THAT(r.error().text, HasSubstr("drag-ghost"));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(won, 1);
  d->idle();
  EXPECT_EQ(only(d->request_log(), "build drag-ghost").size(), 1u);
}

TEST(Runtime, CloseThenBuildTheSameLabelFromOneTask) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  ASSERT_TRUE(app.build_window(browser_window("main")));
  ASSERT_TRUE(app.build_window(popup("bm-bekreft", "bekreft.html")));
  d->idle();
  std::promise<bool> rebuilt;
  app.spawn([&] {
    auto old = app.window("bm-bekreft");
    (void)old->close();
    auto again = app.build_window(popup("bm-bekreft", "bekreft.html?id=2"));
    // The lookup now gives the new window, and a second build is a duplicate again.
    bool ok = again && app.window("bm-bekreft") == *again && !app.build_window(popup("bm-bekreft", "x.html"));
    rebuilt.set_value(ok);
  });
  EXPECT_TRUE(rebuilt.get_future().get());
  d->idle();
  EXPECT_THAT(
      only(d->request_log(), "bm-bekreft"),
      ElementsAre("build bm-bekreft", "view bm-bekreft in bm-bekreft 0,0 250x40", "close-view bm-bekreft",
                  "close bm-bekreft", "build bm-bekreft", "view bm-bekreft in bm-bekreft 0,0 250x40"));
  auto info = d->webview_info("bm-bekreft");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->url, "tarvo://tarvo.localhost/bekreft.html?id=2");
  // The old handle stays closed.
  d->run_on_main([&] {});
}

TEST(Runtime, DuplicateWebViewLabelIsAnErrorAndTheWindowGoneToo) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  auto w = app.build_window(browser_window("main"));
  ASSERT_TRUE(w);
  ASSERT_TRUE(
      w->add_child({.label = "fane-1", .page = ExternalUrl{"https://a.test/"}}, {0, 114}, {1280, 706}));
  auto dup = w->add_child({.label = "fane-1", .page = ExternalUrl{"https://b.test/"}}, {0, 114}, {1280, 706});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().text, "a webview with label `fane-1` already exists");
  (void)w->close();
  d->idle();
  // Destroyed frees both labels; a handle of the gone window answers errors.
  EXPECT_FALSE(app.window("main"));
  EXPECT_FALSE(app.webview("fane-1"));
  auto late = w->add_child({.label = "fane-2", .page = ExternalUrl{"https://c.test/"}}, {0, 0}, {1, 1});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "window `main` not found");
  EXPECT_FALSE(w->inner_size());
}

// Rule 4: with a program lock held across platform calls on main, nothing of the program runs inside them;
// the handlers come afterwards from the event loop and find the lock free.
TEST(Runtime, NoProgramCallbackInsideAPlatformCall) {
  std::mutex program_lock;
  std::vector<std::string> seen;
  std::atomic<int> locked_inside{0};
  auto check = [&](std::string what) {
    if (!program_lock.try_lock()) {
      ++locked_inside;
      return;
    }
    program_lock.unlock();
    seen.push_back(std::move(what));
  };
  AppBuilder b;
  b.setup([&](App& app) -> Result<void> {
    auto w = app.build_window(browser_window("main"));
    w->on_event([&](const WindowEvent& e) { check(detail::cat("event ", static_cast<int>(e.kind))); });
    auto tab = w->add_child({.label = "fane-1",
                             .page = ExternalUrl{"https://a.test/"},
                             .on_navigation =
                                 [&](const std::string&) {
                                   check("navigation");
                                   return true;
                                 }},
                            {0, 114}, {1280, 706});
    (void)tab->with_native([&](NativeWebView& native) {
      check("with_native");
      (void)native.add_download_starting([&](DownloadOperation op) -> Result<void> {
        op.on_state_changed([&] { check("download state"); });
        std::lock_guard lock(program_lock);
        (void)op.pause();  // the map's lock is held across pause in the program
        return {};
      });
    });
    std::lock_guard lock(program_lock);
    (void)w->set_inner_size({1000, 700});  // resizes report Resized
    (void)w->set_position({3, 4});
    (void)tab->url();
    (void)tab->navigate("https://b.test/");
    app.post_main([&] { check("post_main"); });
    return {};
  });
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  d->idle();
  EXPECT_TRUE(d->fire_navigation("fane-1", "https://b.test/"));
  auto dl = d->start_download("fane-1", "https://a.test/f.zip", "application/zip", "/tmp/f.zip", 10);
  d->idle();
  EXPECT_EQ(locked_inside, 0);
  EXPECT_THAT(seen,
              ElementsAre("with_native", "event 0", "event 1", "post_main", "navigation", "download state"));
  EXPECT_THAT(dl.calls(), ElementsAre("pause"));
  EXPECT_EQ(dl.operation().state(), 1);  // a paused download reports interrupted
}

// A web view's first page may turn into a download before the program has attached its download handlers:
// each handler added afterwards hears of that download once, with a state report after it that brings what
// happened since; a download after the handlers goes to them at once, as always.
TEST(Runtime, ADownloadBeforeTheHandlersReachesEachHandlerAddedLater) {
  std::vector<std::string> seen;
  AppBuilder b;
  b.setup([&](App& app) -> Result<void> {
    auto w = app.build_window(browser_window("main"));
    (void)w->add_child({.label = "fane-1", .page = ExternalUrl{"https://a.test/"}}, {0, 114}, {1280, 706});
    return {};
  });
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  d->idle();
  auto tidlig = d->start_download("fane-1", "https://a.test/f.zip", "application/zip", "/tmp/f.zip", 10);
  tidlig.interrupt();  // it ends before anyone listens
  d->idle();
  auto tab = d->app().webview("fane-1");
  ASSERT_TRUE(tab.has_value());
  for (const std::string navn : {"first", "second"}) {
    (void)tab->with_native([&seen, navn](NativeWebView& native) {
      (void)native.add_download_starting([&seen, navn](DownloadOperation op) -> Result<void> {
        seen.push_back(navn + " " + op.uri() + " state " + std::to_string(op.state()));
        op.on_state_changed([&seen, navn, op] {
          seen.push_back(navn + " hears " + op.uri() + " state " + std::to_string(op.state()));
        });
        return {};
      });
    });
  }
  d->idle();
  auto senere = d->start_download("fane-1", "https://a.test/g.zip", "application/zip", "/tmp/g.zip", 10);
  d->idle();
  EXPECT_THAT(seen,
              ElementsAre("first https://a.test/f.zip state 1", "first hears https://a.test/f.zip state 1",
                          "second https://a.test/f.zip state 1", "first hears https://a.test/f.zip state 1",
                          "second hears https://a.test/f.zip state 1", "first https://a.test/g.zip state 0",
                          "second https://a.test/g.zip state 0"));
}

// The program keeps each download's operation in its managed records, and its change handlers hold the App:
// once the loop has ended the runtime still goes, and its records with it, while the engine's side of a
// download (the test's handle here) lives on. The same for a web view's own handlers holding the App.
TEST(Runtime, ADownloadKeptInTheRecordsDoesNotKeepTheRuntimeOnceTheLoopHasEnded) {
  struct Kept {
    std::vector<DownloadOperation> downloads;
  };
  auto kept = std::make_shared<Kept>();
  const std::weak_ptr<Kept> records = kept;
  AppBuilder b;
  b.manage(std::move(kept));
  b.setup([](App& app) -> Result<void> {
    auto w = app.build_window(browser_window("main"));
    auto tab =
        w->add_child({.label = "fane-1", .page = ExternalUrl{"https://a.test/"}}, {0, 114}, {1280, 706});
    (void)tab->with_native([app](NativeWebView& native) {
      (void)native.add_download_starting([app](DownloadOperation op) -> Result<void> {
        app.state<Kept>()->downloads.push_back(op);
        op.on_state_changed([app] { (void)app.emit_all("download-oppdatert", "{}"); });
        op.on_bytes_received_changed([app] { (void)app.emit_all("download-oppdatert", "{}"); });
        return {};
      });
      (void)native.add_web_resource_requested([app](WebResourceRequest&) -> Result<void> { return {}; });
    });
    return {};
  });
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  d->idle();
  auto dl = d->start_download("fane-1", "https://a.test/f.zip", "application/zip", "/tmp/f.zip", 10);
  dl.set_bytes_received(4);
  d->idle();
  ASSERT_EQ(d->app().state<Kept>()->downloads.size(), 1u);
  d.reset();
  EXPECT_TRUE(records.expired());
  EXPECT_EQ(dl.operation().bytes_received(), 4);
}

// Each of a web view's hooks may hold a handle of its own web view (the program's hooks do): whichever one
// it is, once the loop has ended the runtime goes, and the records it manages with it.
TEST(Runtime, AWebViewHookHoldingItsViewDoesNotKeepTheRuntimeOnceTheLoopHasEnded) {
  struct Kept {};
  using Own = std::shared_ptr<std::optional<WebView>>;
  using Give = void (*)(WebViewSpec&, Own);
  const std::vector<std::pair<std::string, Give>> hooks = {
      {"on_navigation",
       [](WebViewSpec& s, Own own) {
         s.on_navigation = [own](const std::string&) { return own->has_value(); };
       }},
      {"on_page_load",
       [](WebViewSpec& s, Own own) {
         s.on_page_load = [own](WebView&, const std::string&, PageLoadEvent) { (void)own->has_value(); };
       }},
      {"on_title_changed",
       [](WebViewSpec& s, Own own) {
         s.on_title_changed = [own](WebView&, const std::string&) { (void)own->has_value(); };
       }},
      {"on_url_changed",
       [](WebViewSpec& s, Own own) {
         s.on_url_changed = [own](WebView&, const std::string&) { (void)own->has_value(); };
       }},
      {"on_icon_changed",
       [](WebViewSpec& s, Own own) {
         s.on_icon_changed = [own](WebView&, const std::vector<std::uint8_t>&) { (void)own->has_value(); };
       }},
      {"on_crashed",
       [](WebViewSpec& s, Own own) { s.on_crashed = [own](WebView&) { (void)own->has_value(); }; }},
  };
  for (const auto& [name, give] : hooks) {
    SCOPED_TRACE(name);
    auto kept = std::make_shared<Kept>();
    const std::weak_ptr<Kept> records = kept;
    AppBuilder b;
    b.manage(std::move(kept));
    b.setup([give](App& app) -> Result<void> {
      auto w = app.build_window(browser_window("main"));
      auto own = std::make_shared<std::optional<WebView>>();
      WebViewSpec spec{.label = "fane-1", .page = ExternalUrl{"https://a.test/"}};
      give(spec, own);
      auto tab = w->add_child(std::move(spec), {0, 114}, {1280, 706});
      if (!tab) return fail(tab.error().text);
      *own = *tab;
      return {};
    });
    auto d = HeadlessDriver::start(std::move(b), local_policy());
    d->idle();
    ASSERT_TRUE(d->app().webview("fane-1").has_value());
    d.reset();
    EXPECT_TRUE(records.expired());
  }
}

// Queued program closures keep their place behind earlier ones; an inline call on main does not run them.
TEST(Runtime, InlineCallsOnMainDoNotRunQueuedProgramClosures) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  ASSERT_TRUE(app.build_window(browser_window("main")));
  d->idle();
  std::vector<std::string> order;
  d->run_on_main([&] {
    app.post_main([&] { order.push_back("closure"); });
    auto w = app.window("main");
    (void)w->set_position({9, 9});  // inline
    order.push_back(w->outer_position()->x == 9 ? "moved inline" : "not moved");
  });
  d->idle();
  EXPECT_THAT(order, ElementsAre("moved inline", "closure"));
}

// Rule 12: the loop ends with 0 when the last window has closed (popups count).
TEST(Runtime, LastWindowClosedEndsTheLoop) {
  AppBuilder b;
  std::vector<std::string> destroyed;
  b.setup([&](App& app) -> Result<void> {
    auto main = app.build_window(browser_window("main"));
    main->on_event([&](const WindowEvent& e) {
      if (e.kind == WindowEventKind::destroyed) destroyed.push_back("main");
    });
    (void)app.build_window(popup("meny-popup", "menu.html"));
    return {};
  });
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  d->request_close("main");
  d->idle();
  EXPECT_FALSE(d->exit_code());
  d->request_close("meny-popup");
  EXPECT_EQ(d->wait_for_exit(), 0);
  EXPECT_THAT(destroyed, ElementsAre("main"));
}

TEST(Runtime, WaitedCallsAfterTheEndAnswerAnError) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  auto w = app.build_window(browser_window("main"));
  ASSERT_TRUE(w);
  app.exit(3);
  EXPECT_EQ(d->wait_for_exit(), 3);
  EXPECT_FALSE(w->inner_size());
  EXPECT_FALSE(app.build_window(browser_window("main-1")));
}

// Delayed work reaches the main thread in the order of its times (items of one time in the order given), and
// none of it occupies a worker while it waits.
TEST(Runtime, DelayedPostsRunOnMainInTheOrderOfTheirTimes) {
  auto d = HeadlessDriver::start(AppBuilder(), local_policy());
  App app = d->app();
  std::mutex m;
  std::vector<std::string> ran;
  std::latch all(4);
  auto note = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(m);
      ran.push_back(name + (app.on_main_thread() ? " on main" : " elsewhere"));
      all.count_down();
    };
  };
  app.post_main_after(std::chrono::milliseconds(300), note("late"));
  app.post_main_after(std::chrono::milliseconds(60), note("first"));
  app.post_main_after(std::chrono::milliseconds(60), note("second"));
  app.post_main_after(std::chrono::milliseconds(0), note("now"));
  EXPECT_TRUE(d->workers_idle());
  all.wait();
  EXPECT_THAT(ran, ElementsAre("now on main", "first on main", "second on main", "late on main"));
}

TEST(Runtime, ManagedStateByType) {
  struct A {
    int v = 1;
  };
  struct B {};
  AppBuilder b;
  b.manage(std::make_shared<A>());
  auto d = HeadlessDriver::start(std::move(b), local_policy());
  App app = d->app();
  EXPECT_EQ(app.state<A>()->v, 1);
  EXPECT_EQ(app.try_state<B>(), nullptr);
  EXPECT_TRUE(app.manage(std::make_shared<B>()));
  EXPECT_FALSE(app.manage(std::make_shared<B>()));
  EXPECT_NE(app.try_state<B>(), nullptr);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(app.state<int>(), "not registered");
}

}  // namespace
}  // namespace shell
