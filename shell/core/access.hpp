// The access check the shell runs for every command request before any command starts. Qt-free.
//
// Own commands (plain names such as "hent_state") are allowed to every page of the local origin, in any
// web view. Shell built-ins ("shell:{module}|{command}") are allowed only when the page is local, the name
// is granted, and the calling web view's own label matches one of the grant's patterns. A remote page may
// call nothing. The origin must come from the web view's committed main-frame address, never from what the
// page sends.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/access_policy.hpp"

namespace shell::core {

struct PageOrigin {
  bool local = false;
  std::string url;  // the page's full address (what a remote grant's address pattern would match)
};

// Classifies a committed main-frame address: local when its scheme is the local origin's and its host the
// local host (scheme and host compared without regard to ASCII case, as URLs define them); remote
// otherwise, unparsable addresses included.
PageOrigin origin_of_url(std::string_view committed_url);
// The same from parts a URL class has already split (scheme without ":").
PageOrigin origin_of(std::string_view scheme, std::string_view host, std::string_view url);

// The grant entries of `command` that apply to this caller; empty when the check refuses.
std::vector<const kontekst::GrantEntry*> check_access(const kontekst::AccessTable& table,
                                                      std::string_view command, std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const PageOrigin& origin);

enum class CommandKind { own, shell };

struct Allowed {
  CommandKind kind = CommandKind::own;
  std::string module;                                // shell commands: "event" of "shell:event|listen"
  std::string command;                               // shell commands: "listen"; own commands: the full name
  std::vector<const kontekst::GrantEntry*> entries;  // shell commands: the kept entries (at least one)
};

// The whole decision for a request whose invoke key has already been checked. Refused: the error text
// "Command {} not allowed by ACL" with the name exactly as requested.
std::expected<Allowed, std::string> decide(const kontekst::AccessPolicy& policy, std::string_view command,
                                           std::string_view window_label, std::string_view webview_label,
                                           const PageOrigin& origin);

std::string not_allowed_text(std::string_view command);
// "Command {} not found" for an allowed name that nothing handles: the full name for an own command, the
// command's part (without the module) for a shell command.
std::string not_found_text(std::string_view command);

}  // namespace shell::core
