// The Qt backend end to end: a window with a local chrome page and a remote tab served from 127.0.0.1.
// The local page registers a listener, invokes a command and receives an event; the remote page has no way to
// call; a script result comes back as JSON text; the tab's blocked image never reaches the server.
//
// Qt WebEngine starts once per process, so the whole run is one application with one scripted task.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "shell/qt/backend.hpp"
#include "shell/shell.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

const char* kLocalPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>lokal</title></head><body>
<script>
(async () => {
  const got = [];
  try {
    await window.tarvoShell.listenOwn('ping', (e) => {
      got.push(e.payload);
      window.tarvoShell.invoke('report', {event: e.event, payload: e.payload, answer: window.__answer,
                                          stor: window.__stor});
    });
    window.__answer = await window.tarvoShell.invoke('hello', {a: 1, tekst: 'æ'});
    // An answer of megabytes comes whole, with characters of two UTF-16 units where its parts meet.
    const stor = await window.tarvoShell.invoke('stor');
    const ventet = 'a\u{1F600}'.repeat(400000);
    window.__stor = stor.tekst === ventet ? 'whole' : 'broken: ' + stor.tekst.length + ' of ' + ventet.length;
    await window.tarvoShell.invoke('send_ping');
  } catch (err) {
    window.tarvoShell.invoke('report', {error: String(err)});
  }
  try {
    await window.tarvoShell.invoke('finnes_ikke');
  } catch (err) {
    window.__missing = err;
  }
})();
</script></body></html>)";

const char* kRemotePage = R"(<!doctype html><html><head><title>fjern</title></head><body>
<img id="ad" src="/ad.png" onerror="window.__img='error'" onload="window.__img='load'">
<script>
// A remote page has neither the page API nor the engine's transport to call anything with.
window.__result = typeof window.tarvoShell + ' ' + typeof window.qt;
</script></body></html>)";

struct Observed {
  std::mutex m;
  std::vector<std::string> log;  // hooks, requests, commands, in order
  std::string report;
  std::string remote_result;
  std::string image;
  std::string title;
  std::string missing;
  // The tab's back and forward steps: made, its first page shown, and the next page shown.
  std::string steps;
  // A view sent on before its first page loaded, and the page of a view in a window never shown.
  std::string sent_on;
  std::string hidden_title;
  std::vector<std::string> failures;
  void add(std::string line) {
    std::lock_guard lock(m);
    log.push_back(std::move(line));
  }
};

// Evaluates `script` in the web view until it gives something other than "null" (or time runs out); the
// last answer, or "no result" when none came. An eval sent to a document that a navigation replaces is
// never answered: it is asked again of the next one.
std::string poll(shell::WebView view, const std::string& script) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string got = "no result";
  while (std::chrono::steady_clock::now() < end) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    if (!view.eval_with_result(script,
                               [promise](std::string json) { promise->set_value(std::move(json)); })) {
      return "gone";
    }
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) continue;
    got = future.get();
    if (got != "null") return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return got;
}

TEST(ShellQtBackend, LocalPageCommandsEventsAndARefusedRemotePage) {
  std::atomic<int> ad_hits{0};
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    tarvo::e2e::LoopbackServer::side(s, "/remote.html", kRemotePage);
    tarvo::e2e::LoopbackServer::side(s, "/neste.html", "<!doctype html><title>neste</title>");
    s.Get("/ad.png", [&](const httplib::Request&, httplib::Response& res) {
      ++ad_hits;
      res.set_content("x", "image/png");
    });
  });
  ASSERT_TRUE(server.ok());
  const int port = server.port();
  const std::string remote = server.url("/remote.html");

  Observed seen;
  std::promise<void> reported;
  std::atomic<bool> reported_once{false};

  shell::PagePolicy policy;
  policy.allow_shell_command = [](std::string_view, std::string_view, std::string_view label,
                                  const shell::Origin& origin) {
    return origin.local && label.ends_with("-chrome");
  };
  policy.serve_asset = [](std::string_view path) -> std::optional<shell::ServedAsset> {
    if (path == "/local.html") return shell::ServedAsset{"text/html; charset=utf-8", kLocalPage};
    if (path == "/skjult.html") {
      return shell::ServedAsset{"text/html; charset=utf-8", "<!doctype html><title>skjult</title>"};
    }
    return std::nullopt;
  };

  // A web view's back and forward steps as "b" / "f", "-" for none.
  auto steps = [](const shell::WebView& view) {
    const auto back = view.can_go_back();
    const auto forward = view.can_go_forward();
    if (!back || !forward) return std::string("?");
    return std::string(*back ? "b" : "-") + (*forward ? "f" : "-");
  };

  shell::AppBuilder builder;
  builder.invoke_handler([&](shell::App& app, shell::InvokeRequest& req) {
    const std::string* args = std::get_if<std::string>(&req.payload);
    seen.add("command " + req.command + " " + (args ? *args : "bytes") + " from " + req.caller.label());
    if (req.command == "hello") {
      std::move(req.responder).resolve(R"({"hei":"på deg","n":7})");
      return true;
    }
    if (req.command == "stor") {
      std::string tekst;
      for (int i = 0; i < 400000; ++i) tekst += "a\xF0\x9F\x98\x80";
      std::move(req.responder).resolve(R"({"tekst":")" + tekst + R"("})");
      return true;
    }
    if (req.command == "send_ping") {
      std::move(req.responder).resolve("null");
      // Key order and bytes are the program's own.
      (void)app.emit_to("main-chrome", "ping", R"({"z":1,"a":"æ"})");
      (void)app.emit_to("fane-1", "ping", R"({"wrong":"target"})");
      return true;
    }
    if (req.command == "report") {
      std::move(req.responder).resolve("null");
      {
        std::lock_guard lock(seen.m);
        seen.report = args ? *args : "";
      }
      if (!reported_once.exchange(true)) reported.set_value();
      return true;
    }
    return false;
  });
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    shell::WindowSpec spec;
    spec.label = "main";
    spec.title = "Tarvonett e2e";
    spec.inner_size = {900, 600};
    spec.decorations = false;
    auto window = app.build_window(spec);
    if (!window) return std::unexpected(window.error());
    auto chrome =
        window->add_child({.label = "main-chrome", .page = shell::AppPage{"local.html"}}, {0, 0}, {900, 120});
    if (!chrome) return std::unexpected(chrome.error());
    auto tab = window->add_child(
        {.label = "fane-1",
         .page = shell::ExternalUrl{remote},
         .on_navigation =
             [&](const std::string& url) {
               seen.add("navigation " + url);
               return true;
             },
         .on_page_load =
             [&](shell::WebView&, const std::string& url, shell::PageLoadEvent e) {
               seen.add(std::string(e == shell::PageLoadEvent::started ? "started " : "finished ") + url);
             },
         .focused = false},
        {0, 120}, {900, 480});
    if (!tab) return std::unexpected(tab.error());
    seen.steps = steps(*tab);
    // Sent on at once, while main still waits for its first expose: the later address wins.
    auto second = window->add_child({.label = "fane-2", .page = shell::ExternalUrl{remote}, .focused = false},
                                    {0, 120}, {900, 480});
    if (!second) return std::unexpected(second.error());
    if (auto r = second->navigate(server.url("/neste.html")); !r) return r;
    // A window that is never shown still loads its page.
    shell::WindowSpec hidden_spec;
    hidden_spec.label = "skjult";
    hidden_spec.visible = false;
    auto hidden = app.build_window(hidden_spec);
    if (!hidden) return std::unexpected(hidden.error());
    if (auto r = hidden->add_child({.label = "skjult-side", .page = shell::AppPage{"skjult.html"}}, {0, 0},
                                   {400, 300});
        !r)
      return std::unexpected(r.error());
    (void)tab->with_native([&](shell::NativeWebView& native) {
      (void)native.add_web_resource_requested([&](shell::WebResourceRequest& r) -> shell::Result<void> {
        auto uri = r.uri();
        if (!uri) return std::unexpected(uri.error());
        if (uri->ends_with("/ad.png")) {
          seen.add("blocked " + *uri + " context " + std::to_string(static_cast<int>(*r.context())));
          return r.respond(403, "Blocked by Tarvonett", "");
        }
        return {};
      });
    });

    app.spawn([&, app] {
      auto finish = [&](int code) { app.exit(code); };
      if (reported.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::lock_guard lock(seen.m);
        seen.failures.push_back("the local page never reported");
      }
      auto chrome_view = app.webview("main-chrome");
      auto tab_view = app.webview("fane-1");
      if (!chrome_view || !tab_view) {
        finish(2);
        return;
      }
      std::string remote_result = poll(*tab_view, "window.__result");
      std::string image = poll(*tab_view, "window.__img || null");
      std::string title = poll(*chrome_view, "document.title");
      std::string missing = poll(*chrome_view, "window.__missing || null");
      const auto second_view = app.webview("fane-2");
      const auto hidden_view = app.webview("skjult-side");
      if (!second_view || !hidden_view) {
        finish(2);
        return;
      }
      std::string sent_on = poll(*second_view, "document.title === 'neste' ? location.pathname : null");
      std::string hidden_title = poll(*hidden_view, "document.title || null");
      {
        std::lock_guard lock(seen.m);
        seen.sent_on = sent_on;
        seen.hidden_title = hidden_title;
      }
      std::string tab_steps = " " + steps(*tab_view);
      const std::string next = server.url("/neste.html");
      if (tab_view->navigate(next)) {
        (void)poll(*tab_view, "location.href === '" + next + "' || null");
        tab_steps += " " + steps(*tab_view);
      }
      {
        seen.steps += tab_steps;
        std::lock_guard lock(seen.m);
        seen.remote_result = remote_result;
        seen.image = image;
        seen.title = title;
        seen.missing = missing;
      }
      finish(0);
    });
    return {};
  });

  const int code =
      std::move(builder).run(std::move(policy), shell::qt::make_backend({.off_the_record = true}));

  EXPECT_EQ(code, 0);
  EXPECT_THAT(seen.failures, ::testing::IsEmpty());
  // The local page: its listener was in force before the command, the event came with its bytes unchanged,
  // and only the targeted web view got it.
  EXPECT_EQ(seen.report,
            R"({"event":"ping","payload":{"z":1,"a":"æ"},"answer":{"hei":"på deg","n":7},"stor":"whole"})");
  EXPECT_THAT(seen.log, Contains(R"(command hello {"a":1,"tekst":"æ"} from main-chrome)"));
  EXPECT_EQ(seen.missing, R"("Command finnes_ikke not found")");
  // The remote page may not call the program's commands: it has nothing to call them with, and the handler
  // never saw a call from it.
  EXPECT_EQ(seen.remote_result, R"("undefined undefined")");
  EXPECT_THAT(seen.log, ::testing::Not(Contains(HasSubstr("from fane-1"))));
  // A script's string result is a JSON string literal.
  EXPECT_EQ(seen.title, R"("lokal")");
  // A tab that has loaded nothing yet has no step either way; after its first page none yet, after the
  // next one a step back.
  EXPECT_EQ(seen.steps, "-- -- b-");
  // Loads keep the order they were asked in, whenever the window lets its views load.
  EXPECT_EQ(seen.sent_on, R"("/neste.html")");
  EXPECT_EQ(seen.hidden_title, R"("skjult")");
  // The blocked image: seen by the handler as an image, failed in the page, never requested from the server.
  EXPECT_THAT(seen.log, Contains("blocked http://127.0.0.1:" + std::to_string(port) + "/ad.png context 3"));
  EXPECT_EQ(seen.image, R"("error")");
  EXPECT_EQ(ad_hits.load(), 0);
  // The tab's hooks: the navigation before its document started, started before finished.
  auto index = [&](const std::string& line) {
    auto it = std::find(seen.log.begin(), seen.log.end(), line);
    return it == seen.log.end() ? -1 : static_cast<int>(it - seen.log.begin());
  };
  const int nav = index("navigation " + remote);
  const int started = index("started " + remote);
  const int finished = index("finished " + remote);
  EXPECT_GE(nav, 0);
  EXPECT_GT(started, nav);
  EXPECT_GT(finished, started);
}

}  // namespace
