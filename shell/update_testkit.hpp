// Test-only: a release server for the update facility on 127.0.0.1 over HTTPS, with a certificate that
// openssl makes for the test, and a recording stand-in for xdg-open. Used by the facility's and the
// commands' unit tests, the end-to-end test and the benchmark.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "shell/core/minisign_signer_testkit.hpp"

namespace shell::update_testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A self-signed certificate for 127.0.0.1 (which is also its own authority), made by openssl in `dir`:
// cert.pem and key.pem. False when openssl failed.
inline bool make_certificate(const std::filesystem::path& dir) {
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// An HTTPS server on 127.0.0.1 with a certificate of its own; serves from its own thread until destroyed.
class HttpsLoopback {
 public:
  explicit HttpsLoopback(const std::function<void(httplib::Server&)>& routes) : dir_("tarvo-https") {
    if (!make_certificate(dir_.path())) return;
    server_ = std::make_unique<httplib::SSLServer>(cert_file().c_str(), (dir_.path() / "key.pem").c_str());
    if (!server_->is_valid()) return;
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~HttpsLoopback() {
    // stop() acts only once the thread's listen loop runs: a server destroyed right after it was made
    // would otherwise keep its thread listening, and the join below would never return.
    if (thread_.joinable()) {
      for (int i = 0; i < 1000 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  HttpsLoopback(const HttpsLoopback&) = delete;
  HttpsLoopback& operator=(const HttpsLoopback&) = delete;

  bool ok() const { return port_ > 0; }
  // The authority to trust: the server's own certificate.
  std::string cert_file() const { return (dir_.path() / "cert.pem").string(); }
  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  TempDir dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = -1;
  std::thread thread_;
};

// A release manifest offering `version` with one entry for this platform.
inline std::string manifest(std::string_view version, std::string_view url,
                            std::string_view signature_base64) {
  nlohmann::ordered_json m;
  m["version"] = version;
  m["notes"] = "test release";
  m["pub_date"] = "2026-01-31T12:00:00Z";
  m["platforms"]["linux-x86_64"] = {{"url", url}, {"signature", signature_base64}};
  m["platforms"]["windows-x86_64"] = {{"url", "https://example.invalid/x.exe"}, {"signature", "AAAA"}};
  return m.dump();
}

// A stand-in for xdg-open first in PATH: it writes its arguments, one a line, to `record`, copies the file it
// was given to `record`.copy (the installer may be read after we are gone) and exits with `exit_code`. A
// gated one then waits (up to a minute) for release() before it exits, so a test can look at the program
// while the hand-off is under way.
class FakeOpener {
 public:
  explicit FakeOpener(int exit_code = 0, bool gated = false) : dir_("tarvo-opener") {
    const auto script = dir_.path() / "xdg-open";
    const std::string r = record().string();
    std::ofstream out(script);
    out << "#!/bin/sh\ncp \"$1\" '" << r << ".copy'\nprintf '%s\\n' \"$@\" > '" << r << ".tmp'\nmv '" << r
        << ".tmp' '" << r << "'\n";
    if (gated)
      out << "i=0\nwhile [ ! -e '" << r << ".go' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n";
    out << "exit " << exit_code << "\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  void release() const { std::ofstream(record().string() + ".go") << "go"; }
  ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  std::filesystem::path record() const { return dir_.path() / "record"; }
  bool called() const { return std::filesystem::exists(record()); }
  std::string argument() const {
    std::string text = read_file(record());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string copied_file() const { return read_file(record().string() + ".copy"); }

 private:
  TempDir dir_;
  std::string old_path_;
};

}  // namespace shell::update_testing
