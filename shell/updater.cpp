/*
 * Finds, fetches, checks and starts a newer release in two steps. check() loads the manifest
 * through libcurl and returns an Update only when the offered version is newer.
 * download_and_install() takes that Update, streams the file into a StagedFile, verifies the
 * signature and the name it was made for, and only then starts it. Both requests are set up by
 * Easy and read settings_, which attach() rewrites without a lock, so attach() has to finish
 * before either call begins. An early return during an install leaves it to the StagedFile's
 * destructor to delete the file and its folder.
 */
#include "shell/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "kontekst/semver.hpp"
#include "shell/core/minisign.hpp"

extern char** environ;

namespace shell {
namespace {

constexpr long CONNECT_TIMEOUT_S = 20;
// Bounds the whole manifest request, from connecting through redirects to the last byte. The
// download has no such total limit, only the connect and stall limits.
constexpr long MANIFEST_TIMEOUT_S = 60;
// A download may take long on a slow line; it is given up only when it stalls (below 1 byte/s for 60 s).
constexpr long STALL_LIMIT_S = 60;
constexpr long MAX_REDIRECTS = 5;

std::string error_text(int err) { return std::system_category().message(err); }

void curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle with the settings every request of the facility shares: HTTPS only (also for
// redirects), the configured authorities, time limits.
struct Easy {
  CURL* handle = nullptr;
  // libcurl writes its message here through the address given as CURLOPT_ERRORBUFFER, so the array
  // must live as long as the handle. It starts zeroed so that describe() can tell when no message
  // was written.
  char error[CURL_ERROR_SIZE] = {};

  explicit Easy(const UpdaterSettings& settings, const std::string& url) {
    curl_once();
    handle = curl_easy_init();
    if (!handle) return;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // Keeps libcurl from using signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_S);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host in the address; the chain check above alone
    // would accept a valid certificate of another host.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string agent = "Tarvonett/" + settings.current_version;
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    if (!settings.ca_file.empty()) {
      // Only the given authorities: the system's store is not consulted beside them.
      curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
      curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
  }
  ~Easy() {
    if (handle) curl_easy_cleanup(handle);
  }
  // A copy would free the same handle twice, and its handle would still write into the first
  // object's error buffer.
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  // The code of the last answer, so after redirects that of the final one; 0 when no answer came,
  // which success_status() counts as a failure.
  long status() const {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  std::string describe(CURLcode code) const {
    return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
  }
};

bool success_status(long status) { return status >= 200 && status <= 299; }

// The manifest's body, collected up to its cap.
struct ManifestBody {
  std::string text;
  bool too_large = false;
};

// Write callback of the manifest request. Returning fewer bytes than were handed over makes
// libcurl end the transfer with a write error, so check() looks at too_large before the result
// code. A body of exactly the cap passes: with 1,048,000 bytes held, a piece of 576 still fits and
// one of 577 is refused.
std::size_t collect_manifest(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<ManifestBody*>(user);
  const std::size_t length = size * count;
  if (body->text.size() + length > MAX_MANIFEST_BYTES) {
    body->too_large = true;
    return 0;
  }
  body->text.append(data, length);
  return length;
}

// The download's state, shared with libcurl's write callback.
struct Download {
  Easy* easy = nullptr;
  int fd = -1;
  bool hash = false;
  minisign::StreamHash digest;
  std::uint64_t received = 0;
  long failed_status = 0;  // a status outside 200-299, seen before any byte was kept
  bool too_large = false;
  int write_errno = 0;
  bool checked_status = false;
  std::uint64_t cap = MAX_INSTALLER_BYTES;
  std::optional<std::uint64_t> total;
  // Must be set before the transfer, since write_piece dereferences it unchecked; the function it
  // points to may be empty.
  const std::function<void(std::size_t, std::optional<std::uint64_t>)>* on_chunk = nullptr;
};

// Write callback of the download: checks status and size, writes the piece, hashes it if needed
// and reports progress, in that order, so progress counts only bytes already written to the file.
// A refusal notes its reason in Download and returns 0, which makes libcurl stop.
// download_and_install reads those fields first, because the result code would only say that
// writing failed.
std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t length = size * count;
  if (!d->checked_status) {
    // The first piece of the final answer: its status and announced length are known now.
    d->checked_status = true;
    const long status = d->easy->status();
    if (!success_status(status)) {
      d->failed_status = status;
      return 0;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(d->easy->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0) {
      if (static_cast<std::uint64_t>(announced) > d->cap) {
        d->too_large = true;
        return 0;
      }
      d->total = static_cast<std::uint64_t>(announced);
    }
  }
  // Counts what really arrives, as a length may be missing from the answer. With a cap of 4096 and
  // 4000 bytes received, a piece of 96 passes and one of 97 is refused.
  if (d->received + length > d->cap) {
    d->too_large = true;
    return 0;
  }
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(d->fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      d->write_errno = errno;
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  if (d->hash) d->digest.update({reinterpret_cast<const std::uint8_t*>(data), length});
  d->received += length;
  if (*d->on_chunk) (*d->on_chunk)(length, d->total);
  return length;
}

// The private download folder and the file in it. Removed on destruction unless kept.
class StagedFile {
 public:
  // The order matters: rmdir removes only an empty folder, so the file goes first. When create()
  // failed after making the folder, file_ is still empty and just the folder is removed.
  ~StagedFile() {
    close_fd();
    if (keep_) return;
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }

  // A fresh folder only we can enter (mkdtemp: mode 0700) and a new file in it, created exclusively.
  Result<void> create(const std::filesystem::path& root, const std::string& name) {
    std::string pattern = (root / "tarvonett-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return fail("Could not create the download folder: " + error_text(errno));
    }
    folder_ = pattern;
    const std::filesystem::path file = folder_ / name;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return fail("Could not create the installer file: " + error_text(errno));
    file_ = file;
    return {};
  }

  // The whole file read back through the descriptor we wrote it with (for "Ed" signatures).
  Result<std::vector<std::uint8_t>> read_back(std::uint64_t size) const {
    // pread takes its own offset, so it does not matter that the writes left the descriptor's
    // position at the end. A file that ends before `size` bytes gives 0, which is reported as EIO;
    // retrying it would loop forever.
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("Could not read the downloaded installer: " + error_text(n < 0 ? errno : EIO));
      done += static_cast<std::uint64_t>(n);
    }
    return bytes;
  }

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return file_; }
  void close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void keep() { keep_ = true; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  bool keep_ = false;
};

// Compares the end of the name without regard to case, so "T-0.3.0-x86_64.AppImage" matches. The
// name must be longer than the nine-character suffix: ".appimage" alone does not count.
bool is_appimage(std::string_view name) {
  constexpr std::string_view suffix = ".appimage";
  if (name.size() <= suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Starts `argv` without a shell in a session of its own (so it outlives us), stdio on /dev/null. The pid.
Result<pid_t> spawn_detached(const std::vector<std::string>& args, bool search_path) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Blocked signals stay blocked across exec, so the child is given an empty mask whatever the
  // calling thread has blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // Both calls return the error number instead of setting errno. With search_path the program is
  // looked up in PATH, as the bare "xdg-open" needs; otherwise args[0] is used as a path.
  const int err = search_path ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return fail("Could not start the installer: " + args[0] + ": " + error_text(err));
  return pid;
}

class ReleaseUpdater final : public Updater {
 public:
  explicit ReleaseUpdater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // temp_root and max_installer_bytes keep the values given to make_updater. Of several endpoints
  // the first is used; with none the address becomes empty and check() fails as not configured.
  void attach(const kontekst::Context& context, std::function<void(int)> end_program) override {
    settings_.endpoint =
        context.updater.endpoints.empty() ? std::string() : context.updater.endpoints.front();
    settings_.pubkey = context.updater.pubkey;
    settings_.ca_file = context.updater.ca_file;
    settings_.current_version = context.version;
    settings_.end_program = std::move(end_program);
  }

  Result<std::optional<Update>> check() override {
    if (settings_.endpoint.empty()) return fail("The updater is not configured: no release manifest address");
    auto current = kontekst::Semver::parse(settings_.current_version);
    if (!current) return fail("The running version is not a semantic version: " + settings_.current_version);

    // Fetch the manifest.
    Easy easy(settings_, settings_.endpoint);
    if (!easy.handle) return fail("Could not fetch the release manifest: no HTTP client");
    ManifestBody body;
    curl_easy_setopt(easy.handle, CURLOPT_TIMEOUT, MANIFEST_TIMEOUT_S);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, collect_manifest);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(easy.handle);
    if (body.too_large)
      return fail("Invalid release manifest: larger than " + std::to_string(MAX_MANIFEST_BYTES) + " bytes");
    if (code != CURLE_OK) return fail("Could not fetch the release manifest: " + easy.describe(code));
    if (const long status = easy.status(); !success_status(status)) {
      return fail("Could not fetch the release manifest: status " + std::to_string(status));
    }

    // Read it: a manifest that does not parse is an error, never "no update".
    const nlohmann::json manifest = nlohmann::json::parse(body.text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded() || !manifest.is_object())
      return fail("Invalid release manifest: not a JSON object");
    const auto version_it = manifest.find("version");
    if (version_it == manifest.end() || !version_it->is_string()) {
      return fail("Invalid release manifest: no version");
    }
    const std::string version = version_it->get<std::string>();
    auto offered = kontekst::Semver::parse(version);
    if (!offered)
      return fail("Invalid release manifest: version \"" + version + "\" is not a semantic version");
    // Decided before the platform entries are looked at, so an equal or older version means "no
    // update" even if the rest of the manifest is incomplete. With 0.2.0 running, 0.2.0+build.7
    // ends here while 0.2.1-beta goes on.
    if (!(*offered > *current)) return std::optional<Update>{};

    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) {
      return fail("Invalid release manifest: no platforms");
    }
    const auto entry = platforms->find(UPDATE_PLATFORM);
    if (entry == platforms->end() || !entry->is_object()) {
      return fail(std::string("Invalid release manifest: no entry for platform ") + UPDATE_PLATFORM);
    }
    const auto url = entry->find("url");
    const auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
      return fail(std::string("Invalid release manifest: the entry for ") + UPDATE_PLATFORM +
                  " needs a url and a signature");
    }
    if (!is_https(url->get<std::string>())) {
      return fail("Invalid release manifest: the installer's address is not HTTPS");
    }
    // Parsed only to reject a malformed signature before the update is offered;
    // download_and_install parses the text again.
    if (auto parsed = minisign::parse_signature_base64(signature->get<std::string>()); !parsed) {
      return fail("Invalid release manifest: " + parsed.error());
    }
    return std::optional<Update>(
        Update{version, settings_.current_version, url->get<std::string>(), signature->get<std::string>()});
  }

  // Blocks until the installer has been handed over, and calls both callbacks on the calling
  // thread. Key, signature and address are checked first, so unusable input fails before a folder
  // is made or a request sent.
  Result<void> download_and_install(const Update& update,
                                    std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk,
                                    std::function<void()> on_downloaded) override {
    auto key = minisign::parse_public_key_base64(settings_.pubkey);
    if (!key) return fail("The updater's public key is not usable: " + key.error());
    auto signature = minisign::parse_signature_base64(update.signature);
    if (!signature) return fail(signature.error());
    if (!is_https(update.url)) return fail("The installer's address is not HTTPS");

    // Download into a private folder, hashing as it streams ("ED").
    const std::string name = installer_file_name(update.url);
    std::error_code ec;
    const std::filesystem::path root =
        settings_.temp_root.empty() ? std::filesystem::temp_directory_path(ec) : settings_.temp_root;
    if (ec) return fail("Could not create the download folder: " + ec.message());
    // Declared ahead of the transfer, so the returns below remove what was downloaded unless
    // keep() has been reached.
    StagedFile staged;
    if (auto made = staged.create(root, name); !made) return made;

    Easy easy(settings_, update.url);
    if (!easy.handle) return fail("Download failed: no HTTP client");
    Download d;
    d.easy = &easy;
    d.fd = staged.fd();
    d.hash = signature->prehashed();
    d.on_chunk = &on_chunk;
    d.cap = settings_.max_installer_bytes;
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, write_piece);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(easy.handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_LOW_SPEED_TIME, STALL_LIMIT_S);
    curl_easy_setopt(easy.handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(d.cap));
    const CURLcode code = curl_easy_perform(easy.handle);
    if (d.failed_status != 0)
      return fail("Download request failed with status: " + std::to_string(d.failed_status));
    if (d.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return fail("Download refused: the installer is larger than " + std::to_string(d.cap) + " bytes");
    }
    if (d.write_errno != 0) return fail("Could not write the installer: " + error_text(d.write_errno));
    if (code != CURLE_OK) return fail("Download failed: " + easy.describe(code));
    // A failing answer without a body never reached the write callback.
    if (const long status = easy.status(); !success_status(status)) {
      return fail("Download request failed with status: " + std::to_string(status));
    }
    if (on_downloaded) on_downloaded();

    // Verify before anything is started.
    std::vector<std::uint8_t> whole;
    // `message` is only a view, so the digest or the file content behind it is held out here until
    // verify() has returned. "ED" signs the hash gathered while streaming; "Ed" signs the file
    // itself, which is read back into memory. Another tag leaves the message empty and the verdict
    // to verify().
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> message;
    if (signature->prehashed()) {
      digest = d.digest.finish();
      message = digest;
    } else if (signature->algorithm[0] == 'E' && signature->algorithm[1] == 'd') {
      auto bytes = staged.read_back(d.received);
      if (!bytes) return std::unexpected(bytes.error());
      whole = std::move(*bytes);
      message = whole;
    }
    // Has to come before the name comparison below: the trusted comment has a signature of its
    // own, and the name in it means nothing until that has been checked.
    if (auto verified = minisign::verify(*key, *signature, message); !verified) return fail(verified.error());
    // The trusted comment names the file that was signed; it must be the file the manifest offers.
    // The offered file is the one the address names, whatever name it was saved under here.
    const auto signed_name = minisign::trusted_file_name(signature->trusted_comment);
    // For an address ending in "Tarvonett%200.3.0.deb" the file is saved as "installer", yet the
    // signature has to name "Tarvonett 0.3.0.deb". An address without a file name is refused.
    const std::string offered_name = installer_address_name(update.url);
    if (!signed_name || offered_name.empty() || *signed_name != offered_name) {
      return fail("Signature refused: it was made for \"" + std::string(signed_name.value_or("")) +
                  "\", not for \"" + offered_name + "\"");
    }

    // Hand the verified file to the desktop: an AppImage runs itself, anything else goes to xdg-open.
    if (is_appimage(name)) {
      // Works through the descriptor, so it has to come before close_fd(). The file was created
      // with mode 0600; 0700 adds the owner's right to execute it.
      if (::fchmod(staged.fd(), 0700) != 0)
        return fail("Could not make the installer executable: " + error_text(errno));
      // Linux refuses to execute a file that is open for writing (ETXTBSY), so the descriptor is
      // closed before the start.
      staged.close_fd();
      auto pid = spawn_detached({staged.path().string()}, /*search_path=*/false);
      if (!pid) return std::unexpected(pid.error());
    } else {
      staged.close_fd();
      auto pid = spawn_detached({"xdg-open", staged.path().string()}, /*search_path=*/true);
      if (!pid) return std::unexpected(pid.error());
      // xdg-open is waited for because its exit status tells whether the file could be opened. If
      // a signal ended it there is no exit status, and the message shows -1.
      int status = 0;
      pid_t waited;
      do {
        waited = ::waitpid(*pid, &status, 0);
      } while (waited < 0 && errno == EINTR);
      if (waited < 0) return fail("Could not start the installer: " + error_text(errno));
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail("Could not start the installer: xdg-open ended with status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
      }
    }
    staged.keep();  // the installer reads it after we are gone
    if (settings_.end_program) settings_.end_program(0);
    return {};
  }

 private:
  UpdaterSettings settings_;
};

}  // namespace

namespace {

// The last segment of the address's path, as it stands in the address; empty when the path has none.
std::string_view last_path_segment(std::string_view url) {
  std::string_view path = url;
  if (const auto scheme = path.find("://"); scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
  path = path.substr(0, path.find_first_of("?#"));
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != scheme[i]) return false;
  }
  return true;
}

// The result is for comparing, not for building a path: decoding comes after the split, so
// "a%2Fb.deb" becomes "a/b.deb" with a real slash. Decoded text is not decoded again: "%2520"
// gives "%20".
std::string installer_address_name(std::string_view url) {
  const std::string_view last = last_path_segment(url);
  std::string out;
  out.reserve(last.size());
  for (std::size_t i = 0; i < last.size(); ++i) {
    // An escape needs two more characters, so the "%" of "end%" is copied as it stands. For "%C3"
    // the digits 12 and 3 give 12 * 16 + 3 = 195.
    if (last[i] == '%' && i + 2 < last.size()) {
      const int hi = hex_value(last[i + 1]);
      const int lo = hex_value(last[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(last[i]);
  }
  return out;
}

// Looks at the segment undecoded, so barring "%" also bars an encoded slash, and barring a leading
// dot bars "..". The result is one plain path segment, which StagedFile::create() relies on when
// it appends the name to its folder.
std::string installer_file_name(std::string_view url) {
  const std::string_view last = last_path_segment(url);
  const bool plain = !last.empty() && last.size() <= 200 && last.front() != '.' &&
                     std::all_of(last.begin(), last.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_' || c == '-' || c == '+';
                     });
  return plain ? std::string(last) : std::string("installer");
}

std::shared_ptr<Updater> make_updater(UpdaterSettings settings) {
  return std::make_shared<ReleaseUpdater>(std::move(settings));
}

}  // namespace shell
