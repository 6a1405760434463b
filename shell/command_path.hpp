// The command path: a page API call (invoke) from the backend's transport to its answer, through the
// per-run invoke key, the origin, the access check, the built-in commands and the program's handler.
// Internal to shell/ and its backends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace shell::detail {

class Runtime;
struct ViewRec;

struct ResponderState {
  std::atomic<bool> used{false};
  std::weak_ptr<Runtime> rt;
  std::weak_ptr<ViewRec> view;
  std::uint64_t call_id = 0;
};

// A JSON string literal for a text (the program's error texts travel this way). Bytes that are not UTF-8
// (a command name is the page's own text) become U+FFFD instead of failing.
std::string json_string(std::string_view text);

class CommandPath {
 public:
  CommandPath(Runtime& rt, CommandHandler handler);

  // The key the page API sends with every call, fresh for each run.
  const std::string& invoke_key() const { return invoke_key_; }

  // The command path, on main (ViewRec::invoke). A call with a wrong key gets no answer, one stderr line.
  void dispatch(const std::shared_ptr<ViewRec>& view, const std::string& key, std::string command,
                InvokePayload payload, std::uint64_t call_id);

 private:
  void builtin(const std::shared_ptr<ViewRec>& view, std::string_view command, const InvokePayload& payload,
               Responder responder);

  Runtime& rt_;
  CommandHandler handler_;
  std::string invoke_key_;
};

}  // namespace shell::detail
