// The application context: the configuration the shell is started with. Built once at start-up by
// generer_kontekst, on a thread of its own (bygg_paa_egen_traad), handed to the shell by `run` and never
// changed afterwards; read by the shell from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kontekst/access_policy.hpp"
#include "kontekst/embedded_assets.hpp"
#include "kontekst/error.hpp"
#include "kontekst/semver.hpp"
#include "kontekst/window_icon.hpp"

namespace kontekst {

// The local origin at which the shell serves the embedded pages: tarvo://tarvo.localhost/.
inline constexpr std::string_view LOCAL_SCHEME = "tarvo";
inline constexpr std::string_view LOCAL_HOST = "tarvo.localhost";
// The application's identifier: its folder's name under the user's data folder.
inline constexpr std::string_view IDENTIFIER = "no.tarvo.browser";

// The shell's plain-HTTP origin on the local host for command requests; the policy's connect-src names it.
inline constexpr std::string_view COMMAND_ORIGIN = "http://ipc.localhost";

// Stack of the context thread.
inline constexpr std::size_t KONTEKST_STAKK = 8 * 1024 * 1024;

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // one HTTPS address of the release manifest
  // Base64 (152 characters) of the minisign public-key file (114 bytes: untrusted comment, key line).
  std::string pubkey;
  // PEM file of the certificate authorities trusted for the manifest and the download; empty: the system's
  // store (what the program ships). Tests point it, with `endpoints`, at a loopback server of their own.
  std::string ca_file;
};

struct PackageInfo {
  std::string name;
  Semver version;
  std::string authors;
  std::string description;
};

struct Context {
  std::string product_name;  // "Tarvonett"
  std::string version;       // "0.2.0", as written; package.version is the parsed form
  std::string identifier;    // "no.tarvo.browser": the application folder's name
  // No window is declared: every window and web view is made at run time.

  // The content-security policy of every page (191 characters). The shell adds the style nonces and the
  // script hashes of the page it serves (shell/core/assets.hpp).
  std::string csp;
  bool with_global_page_api = true;  // the page API is injected into every page as a global object
  std::string frontend_dist;         // "../src": the folder packed at build time; not read at run time
  std::vector<std::string> bundle_icons;

  UpdaterConfig updater;
  PackageInfo package;
  WindowIcon default_window_icon;
  AccessPolicy access;
  EmbeddedAssets assets;
};

// Builds the context from the embedded-assets record. Its only failures are the parsing of its fixed
// constants (the version as a semantic version, the label patterns as globs): an error value here means
// the program was built wrong, and start-up ends with exit code 101.
std::expected<Context, Error> generer_kontekst(const EmbeddedAssets& assets);

// Runs generer_kontekst on a thread named "kontekst" with an 8 MiB stack and waits for it. Errors:
// "unable to create thread with 8MiB stack: <system error>" when the thread cannot be made, or
// "the generated application context failed during creation: <cause>".
std::expected<Context, Error> bygg_paa_egen_traad(const EmbeddedAssets& assets);

}  // namespace kontekst
