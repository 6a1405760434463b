// The update facility: the release manifest over HTTPS (libcurl), strict semantic-version comparison with
// the running version, the installer downloaded into a private folder with progress callbacks, its minisign
// signature checked against the configured key (libsodium), and the hand-off to the desktop.
//
// Everything but the hand-off's last step runs on the calling worker; the program is ended through the
// shell (exit code 0, from the main thread), never from the worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace shell {

// The platform whose entry of the manifest's `platforms` this build installs.
inline constexpr const char* UPDATE_PLATFORM = "linux-x86_64";
// Largest installer accepted; a larger announced or received body is refused.
inline constexpr std::uint64_t MAX_INSTALLER_BYTES = 512ull * 1024 * 1024;
// Largest manifest accepted.
inline constexpr std::uint64_t MAX_MANIFEST_BYTES = 1024 * 1024;

struct UpdaterSettings {
  std::string endpoint;         // HTTPS address of the release manifest
  std::string pubkey;           // Base64 of the minisign public-key file
  std::string ca_file;          // PEM file of the trusted authorities; empty: the system's store
  std::string current_version;  // the running version, strict semver
  // Where the private download folders are made; empty: the system's temporary folder.
  std::filesystem::path temp_root;
  std::uint64_t max_installer_bytes = MAX_INSTALLER_BYTES;  // the download's size cap
  // Ends the program with an exit code on the main thread; set by the shell when it attaches the facility.
  std::function<void(int)> end_program;
};

// The facility with the given settings; attach() replaces them from the Context (endpoint, key, CA file,
// version) and takes the shell's way to end the program.
std::shared_ptr<Updater> make_updater(UpdaterSettings settings = {});

// The name the installer is saved under: the last segment of the address's path when it is a plain file
// name (letters, digits, ".", "_", "-", "+"; not starting with "."), else "installer".
std::string installer_file_name(std::string_view url);

// The file the installer's address names: the last segment of its path, percent-decoded ("%20" is a blank,
// "%C3%B8" an "ø"); the signature's trusted comment must name exactly this file.
std::string installer_address_name(std::string_view url);

// Whether the address is an HTTPS one; the scheme is compared without regard to case.
bool is_https(std::string_view url);

}  // namespace shell
