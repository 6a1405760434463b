// Which web views may call which of the shell's built-in commands.
//
// The shell's built-in commands are described by permission manifests (one per shell module, one for the
// core that gathers them, one for the updater facility). The program declares one capability,
// `ui-tilgang`, that grants the default sets of the core and of the updater to web views whose own label
// matches one of eleven patterns, for pages of the local origin only. Resolving that capability against
// the manifests gives the access table the shell consults for every command request (shell/core/access.hpp).
//
// Built once, by generer_kontekst on the context thread; read-only afterwards, from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/error.hpp"
#include "kontekst/glob.hpp"

namespace kontekst {

// The shell names its built-in commands "shell:{module}|{command}"; every other name is one of the
// program's own commands.
inline constexpr std::string_view SHELL_COMMAND_PREFIX = "shell:";
std::string shell_command_name(std::string_view module, std::string_view command);

// --- Manifests -------------------------------------------------------------------------------------------

struct Permission {
  std::string identifier;          // "allow-{command}" / "deny-{command}"
  std::vector<std::string> allow;  // command names within the module
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;  // "default"
  std::string description;
  // Identifiers of permissions of the same manifest, or "{manifest}:{set}" for another manifest's set.
  std::vector<std::string> permissions;
};

struct Manifest {
  PermissionSet default_set;
  std::map<std::string, Permission, std::less<>> permissions;  // by identifier
  std::map<std::string, PermissionSet, std::less<>> sets;      // further sets by identifier (none here)
};

// --- The resolved access table ---------------------------------------------------------------------------

struct ExecutionContext {
  bool local = true;
  // Remote entries only: the pattern the page's address must match.
  std::optional<GlobPattern> remote_url;
};

struct GrantEntry {
  std::optional<std::uint64_t> scope_key;   // absent: this program declares no scopes
  std::vector<GlobPattern> window_labels;   // empty: the capability names no window labels
  std::vector<GlobPattern> webview_labels;  // the capability's eleven patterns, each entry its own copies
  ExecutionContext context;
};

using CommandGrants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct AccessTable {
  CommandGrants allowed;  // full shell command name → its grant entries (one each here)
  CommandGrants denied;   // same shape; empty
  // Whether the program declares an access list for its own commands; when false, own commands from a
  // local page need no grant.
  bool own_commands_listed = false;
};

struct AccessPolicy {
  std::map<std::string, Manifest, std::less<>> manifests;  // "core", "core:app", …, "updater"
  AccessTable table;
};

// --- The capability --------------------------------------------------------------------------------------

struct Capability {
  std::string identifier;
  bool local = true;
  std::vector<std::string> window_labels;
  std::vector<std::string> webview_labels;
  std::vector<std::string> permissions;  // "{manifest}:{set or permission}"
};

// The program's capability `ui-tilgang`, as declared.
const Capability& ui_tilgang();

// The manifests of the shell's built-in commands.
std::map<std::string, Manifest, std::less<>> shell_manifests();

// Expands the capability's permissions through the manifests and compiles its label patterns once per
// grant entry. Fails on a pattern that does not compile or a permission that names nothing.
std::expected<AccessPolicy, Error> resolve_access_policy(
    std::map<std::string, Manifest, std::less<>> manifests, const Capability& capability);

}  // namespace kontekst
