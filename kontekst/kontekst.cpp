/*
 * Assembles the start-up configuration from fixed constants, the caller's assets record and a
 * resolved access policy. The builder fills one Context and returns early with the error if the
 * version or the policy cannot be made. The wrapper runs that builder on a separate thread, waits
 * for it, and hands back either the context or an error with a prefix.
 */
#include "kontekst/kontekst.hpp"

#include <exception>
#include <optional>

#include "kontekst/traad.hpp"

namespace kontekst {
namespace {

constexpr std::string_view PRODUCT_NAME = "Tarvonett";
constexpr std::string_view VERSION = "0.2.0";
constexpr std::string_view AUTHORS = "Tarvo Nordmann";
constexpr std::string_view DESCRIPTION = "Tarvonett — lett nettleser med innebygd adblock";

constexpr std::string_view UPDATE_ENDPOINT = "https://oppdatering.tarvo.no/updates/browser/latest.json";

// Base64 of kontekst/tarvonett.pub, the minisign public key that signs our installers. Its secret half is
// kept off the source tree by the release maintainer.
constexpr std::string_view UPDATE_PUBKEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDNFMTM4MDk3MkM5QzAxRTkKUldUcEFad3NsNEFUUG5DWXlSMU1I"
    "N1hLY"
    "nJmV051TXo5VWVHa2dlc2Z4d0tkUTlwZUpYOVJ5aGIK";

std::string content_security_policy() {
  std::string csp =
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; font-src 'self' data:; connect-src 'self' ipc:";
  // connect-src is the last directive of the string, so the origin appended here becomes one more
  // source of it; a directive added after connect-src would take the origin instead.
  csp += ' ';
  csp += COMMAND_ORIGIN;
  return csp;
}

}  // namespace

std::expected<Context, Error> generer_kontekst(const EmbeddedAssets& assets) {
  Context ctx;
  ctx.product_name = PRODUCT_NAME;
  ctx.version = VERSION;
  ctx.identifier = IDENTIFIER;

  ctx.csp = content_security_policy();
  ctx.with_global_page_api = true;
  ctx.frontend_dist = "../src";
  ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
  ctx.updater.endpoints = {std::string(UPDATE_ENDPOINT)};
  ctx.updater.pubkey = UPDATE_PUBKEY;

  ctx.assets = assets;

  auto version = Semver::parse(VERSION);
  if (!version) return std::unexpected(version.error());
  ctx.package = PackageInfo{std::string(PRODUCT_NAME), std::move(*version), std::string(AUTHORS),
                            std::string(DESCRIPTION)};

  auto access = resolve_access_policy(shell_manifests(), ui_tilgang());
  if (!access) return std::unexpected(access.error());
  ctx.access = std::move(*access);

  ctx.default_window_icon = default_window_icon();
  return ctx;
}

std::expected<Context, Error> bygg_paa_egen_traad(const EmbeddedAssets& assets) {
  std::optional<std::expected<Context, Error>> result;
  // Capturing by reference is sound because the call joins the thread before it returns, so result
  // and assets outlive the body.
  auto started = kjoer_paa_egen_traad("kontekst", KONTEKST_STAKK, [&] {
    // An exception that left the thread's function would end the process through std::terminate,
    // so it becomes an error value here.
    try {
      result = generer_kontekst(assets);
    } catch (const std::exception& e) {
      result = std::unexpected(Error{e.what()});
    }
  });
  if (!started) return std::unexpected(started.error());
  // The dereference reaches the inner expected: this asks whether the build failed, not whether
  // the optional is filled.
  if (!*result)
    return std::unexpected(
        Error{"the generated application context failed during creation: " + result->error().text});
  return std::move(*result);
}

}  // namespace kontekst
