/*
 * Takes a page's call from its arrival to its answer. dispatch checks the key, ties a responder to
 * the call id and reads the origin, then splits by name: the "shell:" prefix leads through the
 * policy to builtin, other names lead to the program's handler. The responder moves along with the
 * call, so whichever step ends the call also answers it.
 */
#include "shell/command_path.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell::detail {

namespace {

// Four draws give eight hex digits each, 32 in all, lowest digit first: a draw of 0x1234abcd adds
// "dcba4321".
std::string random_key() {
  std::random_device rd;
  std::string key;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    unsigned v = rd();
    for (int d = 0; d < 8; ++d, v >>= 4) key += kHex[v & 0xf];
  }
  return key;
}

}  // namespace

std::string json_string(std::string_view text) {
  // With the default error handler, dump would throw on bytes that are not UTF-8.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CommandPath::CommandPath(Runtime& rt, CommandHandler handler)
    : rt_(rt), handler_(std::move(handler)), invoke_key_(random_key()) {}

void CommandPath::dispatch(const std::shared_ptr<ViewRec>& view, const std::string& key, std::string command,
                           InvokePayload payload, std::uint64_t call_id) {
  if (key != invoke_key_) {
    std::fprintf(stderr, "[shell] command request with a wrong invoke key from web view %s dropped\n",
                 view->label.c_str());
    return;
  }
  auto state = std::make_shared<ResponderState>();
  // Weak pointers: a handler may keep the responder for a late answer, and that must not keep the
  // runtime or the view alive.
  state->rt = rt_.weak_from_this();
  state->view = view;
  state->call_id = call_id;
  Responder responder(state);

  // The origin is the address the web view shows now, never what the page says.
  Origin origin;
  origin.url = view->native ? view->native->url() : std::string();
  origin.local = rt_.is_local(origin.url);

  const PagePolicy& policy = rt_.policy();
  constexpr std::string_view kShellPrefix = "shell:";
  if (command.starts_with(kShellPrefix)) {
    // The presence test comes first because calling an empty std::function throws. A page that is
    // not local is not refused here; the policy gets the origin and decides.
    bool allowed = policy.allow_shell_command &&
                   policy.allow_shell_command(command, view->window_label, view->label, origin);
    if (!allowed) {
      std::move(responder).reject_text(detail::cat("Command ", command, " not allowed by ACL"));
      return;
    }
    builtin(view, command, payload, std::move(responder));
    return;
  }
  // The program's own commands: any web view, local pages only.
  if (!origin.local) {
    std::move(responder).reject_text(detail::cat("Command ", command, " not allowed by ACL"));
    return;
  }
  InvokeRequest request{command, std::move(payload), WebView(rt_.shared_from_this(), view),
                        std::move(responder)};
  bool handled = false;
  if (handler_) {
    App handle = rt_.app();
    handled = handler_(handle, request);
  }
  // Without a handler, handled stays false and the call is refused here. The pending test avoids a
  // second answer when a handler answered and still returned false.
  if (!handled && request.responder.pending()) {
    std::move(request.responder).reject_text(detail::cat("Command ", command, " not found"));
  }
}

void CommandPath::builtin(const std::shared_ptr<ViewRec>& view, std::string_view command,
                          const InvokePayload& payload, Responder responder) {
  const std::string* text = std::get_if<std::string>(&payload);
  // Exceptions are off: malformed text gives a discarded value and a payload that is not text
  // gives null, and both fail the is_object tests below.
  nlohmann::json args = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (command == "shell:event|listen") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
      std::move(responder).reject_text("listen needs an event name");
      return;
    }
    std::string event = args["event"].get<std::string>();
    if (!valid_event_name(event)) {
      std::move(responder).reject_text("invalid event name");
      return;
    }
    bool own = args.contains("own") && args["own"].is_boolean() && args["own"].get<bool>();
    std::uint64_t id = rt_.events().listen(*view, std::move(event), own);
    std::move(responder).resolve(std::to_string(id));
    return;
  }
  if (command == "shell:event|unlisten") {
    // Accepts 7, but refuses -1, 1.5 and "7", so the 64-bit read below always fits.
    if (!args.is_object() || !args.contains("id") || !args["id"].is_number_unsigned()) {
      std::move(responder).reject_text("unlisten needs a listener id");
      return;
    }
    auto id = args["id"].get<std::uint64_t>();
    rt_.events().unlisten(*view, id);
    std::move(responder).resolve("null");
    return;
  }
  // Granted names without a body answer with the command's part of the name.
  std::string_view name = command.substr(std::string_view("shell:").size());
  // "shell:window|close" is reported as "close"; a name without a bar, such as "shell:foo", as
  // "foo".
  if (auto bar = name.find('|'); bar != std::string_view::npos) name = name.substr(bar + 1);
  std::move(responder).reject_text(detail::cat("Command ", name, " not found"));
}

}  // namespace shell::detail
