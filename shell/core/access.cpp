/*
 * Classifies a page address as local or remote and decides whether a command from that page may
 * run. Control enters at decide, which splits commands by their prefix and asks check_access for
 * the grant entries that fit the caller. The origin built by origin_of_url is an input to that
 * check, so a wrong split of the address would change the verdict. Refusals are returned as text,
 * not thrown.
 */
#include "shell/core/access.hpp"

#include "kontekst/kontekst.hpp"

namespace shell::core {
namespace {

// Folds A-Z by hand so that the result doesn't depend on the locale; bytes outside that range must
// be equal as they stand.
bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An empty pattern list matches no label, so an entry without window patterns can't be reached
// through the window label.
bool any_matches(const std::vector<kontekst::GlobPattern>& patterns, std::string_view label) {
  for (const kontekst::GlobPattern& p : patterns)
    if (p.matches(label)) return true;
  return false;
}

}  // namespace

PageOrigin origin_of(std::string_view scheme, std::string_view host, std::string_view url) {
  // The local origin's own scheme and host. A served custom protocol's localhost subdomain
  // ("{scheme}.localhost" under that scheme) is the same address here, since the shell serves one protocol.
  const bool local =
      equals_nocase(scheme, kontekst::LOCAL_SCHEME) && equals_nocase(host, kontekst::LOCAL_HOST);
  return PageOrigin{local, std::string(url)};
}

PageOrigin origin_of_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  // The first colon must be the one in "://"; an empty address or "about:blank" ends here as
  // remote.
  if (colon == std::string_view::npos || url.compare(colon, 3, "://") != 0)
    return PageOrigin{false, std::string(url)};
  const std::string_view scheme = url.substr(0, colon);
  std::string_view authority = url.substr(colon + 3);
  // The authority is cut before '@' is looked for, otherwise an '@' in the path or query could
  // pass later text off as the host.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User info ends at the last '@', hence rfind.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // A bracketed IPv6 host contains colons of its own, so it is cut at ']' and not at a colon.
    // With no ']', npos + 1 wraps to 0 and the host is empty.
    host = host.substr(0, host.find(']') + 1);
  } else if (const auto port = host.find(':'); port != std::string_view::npos) {
    // The port is dropped and plays no part in the comparison.
    host = host.substr(0, port);
  }
  return origin_of(scheme, host, url);
}

// The returned pointers refer to entries inside the table, so the table must outlive the result
// and stay unmodified while it is used.
std::vector<const kontekst::GrantEntry*> check_access(const kontekst::AccessTable& table,
                                                      std::string_view command, std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const PageOrigin& origin) {
  // A denied name is refused whatever grants it.
  if (table.denied.contains(command)) return {};
  // Exact lookup of the name.
  const auto it = table.allowed.find(command);
  if (it == table.allowed.end()) return {};
  // Keep the entries whose context and one of whose labels match.
  std::vector<const kontekst::GrantEntry*> kept;
  for (const kontekst::GrantEntry& entry : it->second) {
    // A local entry needs a local page. A remote entry needs a page that isn't local and an
    // address pattern that matches; without a pattern it matches nothing.
    const bool context_matches = entry.context.local ? origin.local
                                                     : !origin.local && entry.context.remote_url &&
                                                           entry.context.remote_url->matches(origin.url);
    // Either label is enough: the web view's against the web view patterns, or the window's
    // against the window patterns.
    const bool label_matches =
        any_matches(entry.webview_labels, webview_label) || any_matches(entry.window_labels, window_label);
    if (context_matches && label_matches) kept.push_back(&entry);
  }
  // Nothing kept: refused.
  return kept;
}

std::expected<Allowed, std::string> decide(const kontekst::AccessPolicy& policy, std::string_view command,
                                           std::string_view window_label, std::string_view webview_label,
                                           const PageOrigin& origin) {
  if (command.starts_with(kontekst::SHELL_COMMAND_PREFIX)) {
    auto entries = check_access(policy.table, command, window_label, webview_label, origin);
    if (entries.empty()) return std::unexpected(not_allowed_text(command));
    // Granted names are all "shell:{module}|{command}".
    const std::string_view rest = command.substr(kontekst::SHELL_COMMAND_PREFIX.size());
    // For "shell:event|listen" the rest is "event|listen" and bar is 5, giving module "event" and
    // command "listen". Without a bar the whole rest becomes the module and the command stays
    // empty.
    const std::size_t bar = rest.find('|');
    return Allowed{CommandKind::shell, std::string(rest.substr(0, bar)),
                   bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1)),
                   std::move(entries)};
  }
  // The program's own commands: open to local pages unless the program lists them, which it does not.
  if (origin.local && !policy.table.own_commands_listed)
    return Allowed{CommandKind::own, {}, std::string(command), {}};
  // Reached by remote pages, and by local ones when own commands are listed; both then need a
  // matching entry under the plain name.
  auto entries = check_access(policy.table, command, window_label, webview_label, origin);
  if (entries.empty()) return std::unexpected(not_allowed_text(command));
  return Allowed{CommandKind::own, {}, std::string(command), std::move(entries)};
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Strips the prefix and module, so "shell:menu|popup" is reported as "popup"; a shell name without
// a bar loses just the prefix.
std::string not_found_text(std::string_view command) {
  std::string_view name = command;
  if (name.starts_with(kontekst::SHELL_COMMAND_PREFIX)) {
    name.remove_prefix(kontekst::SHELL_COMMAND_PREFIX.size());
    if (const auto bar = name.find('|'); bar != std::string_view::npos) name.remove_prefix(bar + 1);
  }
  return "Command " + std::string(name) + " not found";
}

}  // namespace shell::core
