// Events, the command path and the responder, through the headless backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/headless/driver.hpp"
#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell {
namespace {

using headless::DeliveredEvent;
using headless::HeadlessDriver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The test's access rule for built-ins: local pages whose web view is a chrome or a downloads page.
PagePolicy test_policy() {
  // The tabs "fane-1" and "fane-2" match none of these labels, so built-ins are refused there even
  // when the address is local. The access tests below rely on this.
  PagePolicy p;
  p.allow_shell_command = [](std::string_view, std::string_view, std::string_view label, const Origin& o) {
    return o.local && (label.ends_with("-chrome") || label.ends_with("-downloads") || label == "meny-popup");
  };
  return p;
}

// One window with a chrome, a downloads tab, a new-tab page tab and a remote tab; a menu popup.
struct Fixture {
  std::unique_ptr<HeadlessDriver> d;
  std::vector<std::string> handled;

  // Without a handler none is installed, which is enough for the tests that only deal with events.
  // The web views are built in the setup callback, and their labels are the ones the tests use.
  explicit Fixture(CommandHandler handler = {}) {
    AppBuilder b;
    if (handler) b.invoke_handler(std::move(handler));
    b.setup([](App& app) -> Result<void> {
      // The chrome takes the top 114 units and the other children share the area below it: 114 +
      // 706 = 820, the height of the window.
      WindowSpec main;
      main.label = "main";
      main.inner_size = {1280, 820};
      auto w = app.build_window(main);
      (void)w->add_child({.label = "main-chrome", .page = AppPage{"index.html"}}, {0, 0}, {1280, 114});
      (void)w->add_child({.label = "main-downloads", .page = AppPage{"downloads.html"}}, {0, 114},
                         {1280, 706});
      (void)w->add_child({.label = "fane-1", .page = AppPage{"nyfane.html"}}, {0, 114}, {1280, 706});
      (void)w->add_child({.label = "fane-2", .page = ExternalUrl{"https://remote.test/"}}, {0, 114},
                         {1280, 706});
      // The popup has no children. Its single web view is given with the window and carries the
      // same label as the window.
      WindowSpec menu;
      menu.label = "meny-popup";
      menu.inner_size = {240, 420};
      menu.webview = WebViewSpec{.label = "meny-popup", .page = AppPage{"menu.html"}};
      (void)app.build_window(menu);
      return {};
    });
    d = HeadlessDriver::start(std::move(b), test_policy());
  }
  // The label must name a web view that still exists, because the lookup is dereferenced
  // unchecked; a closed view has no info.
  std::vector<DeliveredEvent> events(std::string_view label) { return d->webview_info(label)->events; }
};

TEST(Events, TargetedEventsReachOnlyThatWebView) {
  Fixture f;
  // All three listen to the same name, so the empty lists below can only come from the label the
  // event was sent to. value_or("") turns a missing answer into an ordinary failure.
  for (auto label : {"main-chrome", "main-downloads", "meny-popup"}) {
    ASSERT_TRUE(f.d->listen(label, "fane-lagt-til").value_or("").starts_with("ok:")) << label;
  }
  ASSERT_TRUE(f.d->app().emit_to("main-chrome", "fane-lagt-til", R"({"aktiv":false,"id":3})"));
  // Delivery goes through the runtime's queue, so the recorded events are read only after idle().
  f.d->idle();
  EXPECT_THAT(f.events("main-chrome"),
              ElementsAre(DeliveredEvent{"fane-lagt-til", R"({"aktiv":false,"id":3})"}));
  EXPECT_THAT(f.events("main-downloads"), IsEmpty());
  EXPECT_THAT(f.events("meny-popup"), IsEmpty());
}

TEST(Events, EmitAllReachesLocalAllPageListenersOnly) {
  Fixture f;
  // This listener asks for own events only, so the broadcast must pass it by although name and web
  // view fit. The answers count 1, 2, 3 over three web views because the counter belongs to the
  // bus and not to the page.
  EXPECT_EQ(f.d->listen("main-chrome", "download-startet", /*own=*/true), "ok:1");
  EXPECT_EQ(f.d->listen("main-downloads", "download-startet"), "ok:2");
  EXPECT_EQ(f.d->listen("meny-popup", "download-startet"), "ok:3");
  // The popup's page went remote meanwhile (the transport exists in remote pages too).
  f.d->set_page_url("meny-popup", "https://evil.test/");
  // Key order and bytes are the program's: never re-serialised.
  const std::string payload = R"({"id":7,"fane_id":2,"url":"https://x.test/æ","filnavn":"a b.zip"})";
  ASSERT_TRUE(f.d->app().emit_all("download-startet", payload));
  f.d->idle();
  EXPECT_THAT(f.events("main-downloads"), ElementsAre(DeliveredEvent{"download-startet", payload}));
  EXPECT_THAT(f.events("main-chrome"), IsEmpty());  // own-only listener
  EXPECT_THAT(f.events("meny-popup"), IsEmpty());   // remote now
  // This tab is remote and never listened, so it has two reasons to get nothing.
  EXPECT_THAT(f.events("fane-2"), IsEmpty());
}

TEST(Events, ListenersBelongToTheirDocument) {
  Fixture f;
  ASSERT_EQ(f.d->listen("main-chrome", "snarvei", true), "ok:1");
  // The start of a new page load ends the old document's registrations, so the event sent next
  // finds no listener. The counter is not reset with them: the next registration gets id 2, and a
  // late unlisten for id 1 can't hit it.
  f.d->fire_page_load("main-chrome", "tarvo://tarvo.localhost/index.html", PageLoadEvent::started);
  ASSERT_TRUE(f.d->app().emit_to("main-chrome", "snarvei", R"({"handling":"ny-fane"})"));
  f.d->idle();
  EXPECT_THAT(f.events("main-chrome"), IsEmpty());
  // Unlisten ends a registration; another of the same name stays.
  ASSERT_EQ(f.d->listen("main-chrome", "snarvei", true), "ok:2");
  ASSERT_EQ(f.d->listen("main-chrome", "snarvei", true), "ok:3");
  // Removal goes by id and not by name. Had it gone by name, id 3 would be gone as well and the
  // event below would reach nobody.
  EXPECT_EQ(f.d->invoke("main-chrome", "shell:event|unlisten", R"({"id":2})"), "ok:null");
  ASSERT_TRUE(f.d->app().emit_to("main-chrome", "snarvei", "{}"));
  f.d->idle();
  EXPECT_THAT(f.events("main-chrome"), ElementsAre(DeliveredEvent{"snarvei", "{}"}));
}

TEST(Events, InvalidNamesAreRefusedAndUnknownTargetsDropped) {
  Fixture f;
  EXPECT_FALSE(f.d->app().emit_to("main-chrome", "bad name", "{}"));
  EXPECT_FALSE(f.d->app().emit_all("", "{}"));
  // A well-formed name sent to a label that doesn't exist is a success with no effect. Only the
  // name itself can make the two calls above fail.
  EXPECT_TRUE(f.d->app().emit_to("main-9-chrome", "x", "{}"));
  // A page that registers a listener meets the same rule for names, and gets the error as a JSON
  // string.
  EXPECT_EQ(f.d->invoke("main-chrome", "shell:event|listen", R"({"event":"a b"})"),
            R"(err:"invalid event name")");
}

// Events emitted by one task keep their order at the page.
TEST(Events, FifoPerSender) {
  Fixture f;
  ASSERT_EQ(f.d->listen("main-chrome", "fane-fjernet", true), "ok:1");
  ASSERT_EQ(f.d->listen("main-chrome", "aktiv-fane-endret", true), "ok:2");
  App app = f.d->app();
  std::promise<void> done;
  // The task holds app and done by reference, so the test must not return before the task has set
  // the promise.
  app.spawn([&] {
    // Even numbers go out under one name and odd ones under the other. The order is thus checked
    // across two listeners and not just within one event name.
    for (int i = 0; i < 50; ++i) {
      (void)app.emit_to("main-chrome", i % 2 ? "aktiv-fane-endret" : "fane-fjernet",
                        detail::cat("{\"i\":", i, "}"));
    }
    done.set_value();
  });
  // Waiting comes before idle(): otherwise the queue could be idle while the task still had events
  // to send.
  done.get_future().wait();
  f.d->idle();
  auto got = f.events("main-chrome");
  // This one must stop the test, since the loop below indexes 50 entries.
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i].payload, detail::cat("{\"i\":", i, "}"));
}

// A row of the access tables. The wanted answer starts with "ok:" or "err:", followed by the JSON
// that the page receives.
struct AccessCase {
  const char* name;
  const char* webview;
  const char* command;
  const char* want;
};

TEST(CommandPath, AccessDecisions) {
  // Returning false says that the command is not the program's, and the shell then answers "not
  // found". The responder must be left untouched in that case.
  Fixture f([](App&, InvokeRequest& req) {
    if (req.command != "hent_state") return false;
    std::move(req.responder).resolve(R"({"ok":true})");
    return true;
  });
  // Two rules meet here. The program's own commands need a local page, so "fane-1" may call
  // hent_state; built-ins also need the policy's consent, so the same tab may not listen. A
  // refusal quotes the full command name, but "not found" for a built-in gives only the part after
  // the '|'.
  const AccessCase cases[] = {
      {"chrome own command", "main-chrome", "hent_state", R"(ok:{"ok":true})"},
      {"new-tab page own command", "fane-1", "hent_state", R"(ok:{"ok":true})"},
      {"new-tab page listen refused", "fane-1", "shell:event|listen",
       R"(err:"Command shell:event|listen not allowed by ACL")"},
      {"remote page own command", "fane-2", "hent_state", R"(err:"Command hent_state not allowed by ACL")"},
      {"remote page shell command", "fane-2", "shell:app|version",
       R"(err:"Command shell:app|version not allowed by ACL")"},
      {"unknown own command, full name", "main-chrome", "finnes_ikke",
       R"(err:"Command finnes_ikke not found")"},
      {"granted built-in without a body", "meny-popup", "shell:window|is_maximized",
       R"(err:"Command is_maximized not found")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.d->invoke(c.webview, c.command, "{}"), c.want) << c.name;
  }
}

// A name or error text that is not UTF-8 (a command name is the page's own text) is answered with U+FFFD in
// place of the bad bytes; it never throws out of the command path.
TEST(CommandPath, TextsThatAreNotUtf8AreAnswered) {
  Fixture f([](App&, InvokeRequest& req) {
    if (req.command != "feil") return false;
    // reject_text takes plain text and the page gets it as a quoted JSON string. The \xC3 opens a
    // two-byte sequence, but a space follows, so that one byte is replaced and the space stays.
    std::move(req.responder).reject_text("bad \xC3 byte");
    return true;
  });
  // U+FFFD is EF BF BD in UTF-8. Replacement goes byte by byte for stray bytes: \x8C\xA0 gives two
  // marks, not one. The rows cover the refusal, both forms of "not found" and a handler's own
  // error.
  const AccessCase cases[] = {
      {"remote page", "fane-2", "x\x8C", "err:\"Command x\xEF\xBF\xBD not allowed by ACL\""},
      {"unknown own command", "main-chrome", "byt\x8C\xA0",
       "err:\"Command byt\xEF\xBF\xBD\xEF\xBF\xBD not found\""},
      {"granted built-in without a body", "main-chrome", "shell:window|\xFF",
       "err:\"Command \xEF\xBF\xBD not found\""},
      {"error text of a handler", "main-chrome", "feil", "err:\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.d->invoke(c.webview, c.command, "{}"), c.want) << c.name;
  }
}

// The origin is the address the web view shows at the call, not the one it was built with.
TEST(CommandPath, OriginFollowsTheCommittedAddress) {
  Fixture f([](App&, InvokeRequest& req) {
    std::move(req.responder).resolve("null");
    return true;
  });
  // The handler accepts any command, so a refusal in this test can only come from the check of the
  // origin.
  EXPECT_EQ(f.d->invoke("fane-2", "x", "{}"), R"(err:"Command x not allowed by ACL")");
  // The same web view becomes local just by showing a local address, and loses that again with the
  // first address of the loop below.
  f.d->set_page_url("fane-2", "tarvo://tarvo.localhost/nyfane.html");
  EXPECT_EQ(f.d->invoke("fane-2", "x", "{}"), "ok:null");
  // Near misses of the local address: a longer host, another scheme, a user name before the host,
  // no host part at all, and the address inside a query. A prefix comparison would accept the
  // first, and a substring search would accept the last as well.
  for (auto url :
       {"tarvo://tarvo.localhost.evil.test/", "http://tarvo.localhost/", "tarvo://user@tarvo.localhost/",
        "tarvo:nyfane", "https://remote.test/?tarvo://tarvo.localhost/"}) {
    f.d->set_page_url("fane-2", url);
    EXPECT_EQ(f.d->invoke("fane-2", "x", "{}"), R"(err:"Command x not allowed by ACL")") << url;
  }
}

TEST(CommandPath, WrongInvokeKeyGetsNoAnswer) {
  // No answer alone could also mean a handler that stayed silent. The flag shows that the handler
  // was not even reached.
  bool called = false;
  Fixture f([&](App&, InvokeRequest& req) {
    called = true;
    std::move(req.responder).resolve("null");
    return true;
  });
  EXPECT_EQ(f.d->invoke_with_key("main-chrome", "not-the-key", "hent_state", "{}"), std::nullopt);
  EXPECT_FALSE(called);
}

// The request reaches the program as sent: command, JSON text verbatim or bytes, the calling web view.
TEST(CommandPath, RequestCarriesPayloadAndCaller) {
  // Declared before the fixture and so destroyed after it, because the handler writes here through
  // a reference.
  std::vector<std::string> seen;
  Fixture f([&](App&, InvokeRequest& req) {
    // The payload is either JSON text or bytes. Text is logged as it came, so any change in
    // spacing or number format would show; for bytes the count is enough.
    std::string payload = std::holds_alternative<std::string>(req.payload)
                              ? std::get<std::string>(req.payload)
                              : detail::cat("bytes:", std::get<InvokeBytes>(req.payload).size());
    seen.push_back(
        detail::cat(req.command, " ", payload, " ", req.caller.label(), " ", req.caller.window_label()));
    // Sent and expected as "7.50": parsing the answer and writing it out again would give 7.5. The
    // 7.0 in the first request guards the other direction in the same way.
    std::move(req.responder).resolve("7.50");
    return true;
  });
  EXPECT_EQ(f.d->invoke("main-chrome", "naviger", R"({"tekst":"a","b":7.0})"), "ok:7.50");
  EXPECT_EQ(f.d->invoke_bytes("main-chrome", "lagre", {1, 2, 3}), "ok:7.50");
  EXPECT_THAT(seen, ElementsAre(R"(naviger {"tekst":"a","b":7.0} main-chrome main)",
                                "lagre bytes:3 main-chrome main"));
}

// A responder answers once, from any thread; the page never sees a second answer, and an answer for a page
// that is gone is dropped.
TEST(CommandPath, ResponderOnceFromAnyThread) {
  std::promise<void> second_done;
  Fixture f([&](App& app, InvokeRequest& req) {
    // The handler returns true at once and the answer follows from the task. The responder is kept
    // in a shared_ptr so that the same object can still be asked, and told to answer again, after
    // its first answer.
    app.spawn([r = std::make_shared<Responder>(std::move(req.responder)), &second_done]() mutable {
      std::move(*r).resolve(R"("first")");
      EXPECT_FALSE(r->pending());
      // std::move is only a cast, so the object is still there for this call. The second answer
      // must have no effect on the page.
      std::move(*r).reject_text("second");
      second_done.set_value();
    });
    return true;
  });
  EXPECT_EQ(f.d->invoke("main-chrome", "sjekk_oppdatering", "{}"), R"(ok:"first")");
  // The log is counted only after the second attempt has been made; counted earlier, it would hold
  // one answer whatever that attempt did.
  second_done.get_future().wait();
  f.d->idle();
  std::size_t answers = 0;
  // A bool adds 0 or 1, so this counts the log lines that are answers to this web view.
  for (const auto& line : f.d->request_log()) answers += line.starts_with("answer main-chrome ");
  EXPECT_EQ(answers, 1u);
}

TEST(CommandPath, AnswerForAClosedPageIsDropped) {
  std::shared_ptr<Responder> kept;
  Fixture f([&](App&, InvokeRequest& req) {
    // Taking the responder out and returning true leaves the call open. The invoke below therefore
    // ends by its 50 ms limit and yields no value.
    kept = std::make_shared<Responder>(std::move(req.responder));
    return true;
  });
  EXPECT_EQ(f.d->invoke("fane-1", "x", "{}", std::chrono::milliseconds(50)), std::nullopt);
  ASSERT_TRUE(f.d->app().webview("fane-1")->close());
  f.d->idle();
  std::move(*kept).resolve("null");  // must not reach a gone page (nor crash)
  // Runs whatever the late answer may have queued, so that a wrong delivery would happen inside
  // the test.
  f.d->idle();
  EXPECT_FALSE(f.d->webview_info("fane-1"));
}

// A handler that declines leaves the answer to the shell.
TEST(CommandPath, DeclinedCommandIsNotFound) {
  // The handler sees the request but neither answers nor claims it, so the page still gets an
  // answer instead of waiting.
  Fixture f([](App&, InvokeRequest&) { return false; });
  EXPECT_EQ(f.d->invoke("main-chrome", "hent_versjon", "{}"), R"(err:"Command hent_versjon not found")");
}

TEST(Native, ScriptResultsAndTheirEnd) {
  Fixture f;
  App app = f.d->app();
  std::vector<std::string> results;
  auto tab = app.webview("fane-2");
  ASSERT_TRUE(tab->eval_with_result("document.title", [&](std::string json) { results.push_back(json); }));
  ASSERT_TRUE(tab->eval_with_result("document.title", [&](std::string json) { results.push_back(json); }));
  // One answer is supplied for two waiting evaluations, so exactly one of them is still open when
  // the tab closes.
  EXPECT_TRUE(f.d->answer_eval("fane-2", R"("T")"));
  ASSERT_TRUE(tab->close());
  f.d->idle();
  // The second was pending when the page went: it gets null.
  EXPECT_THAT(results, ElementsAre(R"("T")", "null"));
  // The handle outlives its web view: using it after the close gives an error and does no harm.
  EXPECT_FALSE(tab->eval("1"));
}

TEST(Native, HandlersSeeRequestsKeysNewWindowsAndDownloads) {
  Fixture f;
  App app = f.d->app();
  std::vector<std::string> seen;
  ASSERT_TRUE(app.webview("fane-2")->with_native([&](NativeWebView& n) {
    (void)n.add_web_resource_requested([&](WebResourceRequest& r) -> Result<void> {
      // Only a call to respond() stops a request. Returning an empty result without it lets the
      // request through, which the driver reports as "pass".
      if (r.uri()->find("ads") != std::string::npos) return r.respond(403, "Blocked by Tarvonett", "");
      return {};
    });
    (void)n.add_accelerator_key_pressed([&](AcceleratorKey& k) -> Result<void> {
      // Three conditions must hold together: the key goes down, its code is 0x54, and control is
      // held. Other keys stay unhandled.
      if (*k.kind() == KeyEventKind::key_down && *k.virtual_key() == 0x54 &&
          k.modifier_down(Modifier::control)) {
        k.set_handled(true);
      }
      return {};
    });
    (void)n.add_new_window_requested([&](NewWindowRequest& r) {
      // An unhandled request is what the driver reports as false, which is the case for the empty
      // address below.
      if (!r.uri()->empty()) r.set_handled(true);
    });
    (void)n.add_script_to_execute_on_document_created(
        "consent()", [&](Result<std::string> id) { seen.push_back(id ? *id : id.error().text); });
  }));
  f.d->idle();
  EXPECT_EQ(f.d->fire_resource_request("fane-2", "https://ads.test/a.js", ResourceContext::script),
            "respond 403 Blocked by Tarvonett");
  EXPECT_EQ(f.d->fire_resource_request("fane-2", "https://site.test/a.js", ResourceContext::script), "pass");
  EXPECT_TRUE(f.d->fire_key("fane-2", KeyEventKind::key_down, 0x54, true, false, false));
  // Same key and modifiers as the call before, but on release. Only the test of the event kind
  // keeps it from being handled.
  EXPECT_FALSE(f.d->fire_key("fane-2", KeyEventKind::key_up, 0x54, true, false, false));
  EXPECT_TRUE(f.d->fire_new_window("fane-2", "https://site.test/pop"));
  EXPECT_FALSE(f.d->fire_new_window("fane-2", ""));
  // The callback stores the script's id, or the error text if adding it failed, so a failure here
  // would show its own cause.
  EXPECT_THAT(seen, ElementsAre("fane-2-script-1"));
  EXPECT_THAT(f.d->webview_info("fane-2")->document_scripts, ElementsAre("consent()"));
  // The chrome has no handlers: everything passes.
  EXPECT_EQ(f.d->fire_resource_request("main-chrome", "https://ads.test/a.js", ResourceContext::script),
            "pass");
}

}  // namespace
}  // namespace shell
