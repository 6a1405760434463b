#include "shell/qt/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace shell::qt {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The exchange: the later start asks, the running one says it is there, the later start says go.
constexpr char REQUEST[] = "new-window\n";
constexpr char READY[] = "ready\n";
constexpr char GO[] = "go\n";
// What a running one of an earlier version answers: it opened the window on the question alone.
constexpr char TAKEN[] = "ok\n";

// How often a later start tries the lock again while it waits.
constexpr milliseconds RETRY{100};

// What the holder writes into the lock file: where it listens, or why it cannot.
constexpr std::string_view NOTE_SOCKET = "socket ";
constexpr std::string_view NOTE_NONE = "no-socket ";

constexpr std::string_view OWN_FOLDER_PREFIX = "tarvonett-";

std::string system_text(int error) { return std::strerror(error); }

// A folder nobody but this user may enter: its own, a folder (not a link to one), no permission for the
// group or others. Made 0700 first when `make` is set and it is missing.
Result<std::filesystem::path> private_folder(const std::filesystem::path& dir, bool make) {
  if (make) (void)::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(dir.string() + ": " + system_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail(dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return fail(dir.string() + " is not the user's own");
  if ((st.st_mode & 077) != 0) return fail(dir.string() + " is open to others");
  return dir;
}

// The name of the fixed folder in the temp folder, "tarvonett-{uid}", and the beginning of the names of the
// folders a holder makes when that one will not do, "tarvonett-{uid}-XXXXXX".
std::string fixed_folder_name() { return std::string(OWN_FOLDER_PREFIX) + std::to_string(::geteuid()); }
std::string own_folder_prefix() { return fixed_folder_name() + "-"; }

// The temp folder for the socket's folder when $XDG_RUNTIME_DIR will not do: $TMPDIR when it is an
// absolute path short enough for a socket in a folder of ours below it, else /tmp.
std::filesystem::path temp_root(std::size_t socket_name_size) {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') {
    const std::filesystem::path root = std::filesystem::path(tmp).lexically_normal();
    // The longer of the two: "{root}/tarvonett-{uid}-XXXXXX/{name}".
    const std::size_t size = root.string().size() + 1 + own_folder_prefix().size() + 6 + 1 + socket_name_size;
    if (size < sizeof(sockaddr_un::sun_path)) return root;
  }
  return "/tmp";
}

// Whether `dir` has the form of a folder a holder made in `root` ("tarvonett-{uid}-" and six letters or
// digits, as mkdtemp fills them in).
bool own_folder_form(const std::filesystem::path& dir, const std::filesystem::path& root) {
  if (dir.parent_path() != root) return false;
  const std::string name = dir.filename().string();
  const std::string prefix = own_folder_prefix();
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The socket's name, from the folder as it is on disk however the path to it was spelled.
std::string socket_name(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = std::filesystem::absolute(folder, ec).lexically_normal();
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(canonical.string()), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return "tarvonett-" + hash.toStdString() + ".sock";
}

// A folder of the holder's own for its socket in the temp folder, for when the fixed one will not do (a
// file, a link or another user's folder stands at its name): "tarvonett-{uid}-XXXXXX", a name nobody can
// take before it is made (mkdtemp makes it, 0700, and fails rather than take a folder that is there). The
// holder names it in its note, where later starts look first, as soon as it has it. The folder of a holder
// that was killed, named in its note (`stale_note`), is taken again while it is still a private folder of
// the user's own, so such folders do not pile up: also when the starts after it ended before they listened,
// since such a note stays in the lock file until a holder notes where it listens.
Result<std::filesystem::path> own_socket_folder(const std::string& name, const std::string& stale_note) {
  const std::filesystem::path root = temp_root(name.size());
  if (stale_note.starts_with(NOTE_SOCKET)) {
    const std::filesystem::path noted(stale_note.substr(NOTE_SOCKET.size()));
    if (noted.filename() == name && own_folder_form(noted.parent_path(), root) &&
        private_folder(noted.parent_path(), false))
      return noted.parent_path();
  }
  std::string made = (root / (own_folder_prefix() + "XXXXXX")).string();
  if (::mkdtemp(made.data()) == nullptr)
    return fail("no folder of the holder's own in " + root.string() + ": " + system_text(errno));
  return private_folder(made, false);
}

// Removes the folder a killed holder made for its socket, named in its note, when this holder listens
// elsewhere: only a private folder of the user's own of that form, and only its socket in it.
void remove_stale_own_folder(const std::string& name, const std::string& stale_note) {
  if (!stale_note.starts_with(NOTE_SOCKET)) return;
  const std::filesystem::path noted(stale_note.substr(NOTE_SOCKET.size()));
  const std::filesystem::path dir = noted.parent_path();
  if (noted.filename() != name || !own_folder_form(dir, temp_root(name.size())) ||
      !private_folder(dir, false))
    return;
  (void)::unlink(noted.c_str());
  (void)::rmdir(dir.c_str());
}

// Whether this process may write the data folder; a browser on a folder that cannot be written does not
// listen, so a later start on it knows at once that it cannot be reached.
bool folder_writable(const std::filesystem::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

// The holder's note in the lock file (its first line), empty when there is none yet.
std::string read_note(int fd) {
  char buf[1024];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return {};
  std::string_view text(buf, static_cast<std::size_t>(n));
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return {};  // not written whole yet
  return std::string(text.substr(0, end));
}

bool send_all(int fd, std::string_view out) {
  while (!out.empty()) {
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A later start's question to the running one. A plain Unix-domain socket (what QLocalServer listens on),
// since a later start asks before any Qt application exists in its process; not blocking, so a running one
// whose queue of connections is full (it is stopped, say) refuses at once instead of holding the start.
class Question {
 public:
  enum class Heard { ready, taken, nothing, gone };

  ~Question() { close(); }
  bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    heard_.clear();
  }

  // Connects and asks; false when nobody listens there (yet).
  bool ask(const std::string& socket_path) {
    close();
    if (socket_path.empty()) return false;
    sockaddr_un addr{};
    if (socket_path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !send_all(fd_, REQUEST)) {
      close();
      return false;
    }
    return true;
  }

  // Waits at most `wait` for the running one's answer.
  Heard listen(milliseconds wait) {
    const auto end = Clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0) return Heard::nothing;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Heard::gone;
      if (ready == 0) return Heard::nothing;
      char buf[64];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Heard::gone;
      heard_.append(buf, static_cast<std::size_t>(n));
      if (heard_ == READY) return Heard::ready;
      if (heard_ == TAKEN) return Heard::taken;
      if (heard_.size() >= sizeof READY - 1) return Heard::gone;  // not the answer of ours
    }
  }

  // The start is the running one's from here on.
  bool go() { return send_all(fd_, GO); }

 private:
  int fd_ = -1;
  std::string heard_;
};

// The lock to take: the folder's lock file, made when it is not there. In a folder that cannot be written
// the file as it is, or the folder itself when there is none, so a read-only folder still admits one
// browser. `writable` tells whether the lock file can be written (for the holder's note).
int open_lock(const std::filesystem::path& folder, bool& writable) {
  const std::filesystem::path lock_path = folder / INSTANCE_LOCK_FILE;
  writable = true;
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  writable = false;
  fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

Result<std::filesystem::path> instance_socket_path(const std::filesystem::path& folder) {
  const std::string name = socket_name(folder);
  struct Place {
    std::filesystem::path dir;
    bool make;
  };
  std::vector<Place> places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    places.push_back({runtime, false});
  }
  places.push_back({temp_root(name.size()) / fixed_folder_name(), true});
  std::string why;
  for (const Place& place : places) {
    auto dir = private_folder(place.dir, place.make);
    if (!dir) {
      why = dir.error().text;
      continue;
    }
    std::filesystem::path socket = *dir / name;
    if (socket.string().size() >= sizeof(sockaddr_un::sun_path)) {
      why = "the socket path " + socket.string() + " is too long";
      continue;
    }
    return socket;
  }
  return fail("no folder of the user's own for the socket: " + why);
}

SingleInstance::SingleInstance(int lock_fd, bool writable, std::filesystem::path folder,
                               std::string stale_note)
    : lock_fd_(lock_fd),
      lock_writable_(writable),
      folder_(std::move(folder)),
      stale_note_(std::move(stale_note)) {}

SingleInstance::~SingleInstance() {
  stop_listening();
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void SingleInstance::stop_listening() {
  if (server_) {
    server_->close();  // removes the socket file
    delete server_;
    server_ = nullptr;
  }
  // Empty now; a later start that still reads the note finds nothing there (nor in a folder someone else
  // made at that name since: it is not the user's own).
  if (!own_dir_.empty()) (void)::rmdir(own_dir_.c_str());
  own_dir_.clear();
}

void SingleInstance::keep_lock_until_exit() {
  stop_listening();
  // Not closed: the descriptor (close-on-exec, so no program started from here has it) goes with the
  // process, and with it the lock.
  lock_fd_ = -1;
}

void SingleInstance::note(const std::string& line) {
  if (lock_fd_ < 0 || !lock_writable_) return;
  const std::string text = line + "\n";
  if (::ftruncate(lock_fd_, 0) != 0) return;
  (void)::pwrite(lock_fd_, text.data(), text.size(), 0);
}

std::pair<SingleInstance::Outcome, std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::filesystem::path& folder, std::chrono::milliseconds wait, std::string* why) {
  // The application folder holds the user's history and cookies: made for its owner only (0700).
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  (void)::mkdir(folder.c_str(), 0700);
  bool writable = true;
  const int fd = open_lock(folder, writable);
  if (fd < 0) return {Outcome::first, nullptr};
  struct Closer {
    int fd;
    bool keep = false;
    ~Closer() {
      if (!keep) ::close(fd);
    }
  } closer{fd};
  const auto unreachable = [&](std::string reason) -> std::pair<Outcome, std::unique_ptr<SingleInstance>> {
    if (why) *why = std::move(reason);
    return {Outcome::unreachable, nullptr};
  };

  const auto own_socket = instance_socket_path(folder);
  const std::string own_name = socket_name(folder);  // in whatever folder the holder listens
  const std::string earlier_socket = (folder / INSTANCE_SOCKET_FILE).string();
  const auto end = Clock::now() + wait;
  Question question;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      closer.keep = true;
      // Whatever an earlier holder noted is over; this one notes its own when it listens. What it noted is
      // kept for that: a folder it made for its socket is this holder's to take again or remove. Where it
      // listened stays in the lock file until then, so that the folder it names is still known to the start
      // after this one should this one end before it listens (killed, say); a later start meanwhile finds
      // nobody listening there and tries again. That it could not listen goes now: a later start would be
      // told at once that this holder cannot be reached.
      std::string stale = read_note(fd);
      if (writable && !stale.starts_with(NOTE_SOCKET)) (void)::ftruncate(fd, 0);
      return {Outcome::first,
              std::unique_ptr<SingleInstance>(new SingleInstance(fd, writable, folder, std::move(stale)))};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {Outcome::first, nullptr};  // a file system without locks
    // Held. A browser on a folder that cannot be written does not listen, nor ever will.
    if (!folder_writable(folder)) return unreachable("the data folder cannot be written");
    const std::string note = read_note(fd);
    if (note.starts_with(NOTE_NONE)) return unreachable(note.substr(NOTE_NONE.size()));

    const auto now = Clock::now();
    if (now >= end) return {Outcome::unanswered, nullptr};
    const auto slice = std::min<milliseconds>(RETRY, std::chrono::duration_cast<milliseconds>(end - now));
    // The running one listens once its own start is far enough; until then the connection is refused, and
    // its note is still one a holder before it left (where nobody listens now), or empty, or names the
    // folder it has just made (with no socket in it yet). One that is closing accepts the connection but
    // never answers; it ends, and the lock is free. It is asked where it noted (a socket of this folder's
    // name, in a folder only this user may enter), else where this start finds the socket of this version,
    // else where an earlier version listened. A noted socket of another name is another folder's: a folder
    // copied from a used one carries the note of the browser on the original, which may still listen there
    // and must not be handed this start. With none of these yet (the fixed folder will not do, and the
    // running one has not noted the folder it made), this start waits for the note.
    if (!question.open()) {
      std::vector<std::string> places;
      if (note.starts_with(NOTE_SOCKET)) {
        const std::filesystem::path noted(note.substr(NOTE_SOCKET.size()));
        if (noted.filename() == own_name && private_folder(noted.parent_path(), false))
          places.push_back(noted.string());
      }
      if (own_socket) places.push_back(own_socket->string());
      if (std::filesystem::exists(earlier_socket, ec)) places.push_back(earlier_socket);
      bool asked = false;
      for (const std::string& place : places) {
        if ((asked = question.ask(place))) break;
      }
      if (!asked) {
        std::this_thread::sleep_for(slice);
        continue;
      }
    }
    const auto asked = Clock::now();
    switch (question.listen(slice)) {
      case Question::Heard::ready:
        if (question.go()) return {Outcome::handed_over, nullptr};
        question.close();
        break;
      case Question::Heard::taken:
        return {Outcome::handed_over, nullptr};  // asking again would open another window
      case Question::Heard::gone:
        question.close();
        std::this_thread::sleep_for(slice - std::chrono::duration_cast<milliseconds>(Clock::now() - asked));
        break;
      case Question::Heard::nothing:
        break;
    }
  }
}

Result<void> SingleInstance::listen(std::function<void()> on_start) {
  // A later start on a folder that cannot be written does not ask (it cannot tell this holder from one
  // that can no longer write its note): neither listens.
  if (!folder_writable(folder_)) return fail("the data folder " + folder_.string() + " cannot be written");
  const auto cannot = [this](std::string why) -> Result<void> {
    note(std::string(NOTE_NONE) + why);
    return fail(std::move(why));
  };
  auto path = instance_socket_path(folder_);
  const std::string socket_file = socket_name(folder_);
  if (!path) {
    auto own = own_socket_folder(socket_file, stale_note_);
    if (!own) return cannot(path.error().text + "; " + own.error().text);
    own_dir_ = *own;
    path = *own / socket_file;
    // Noted at once, before the socket is made: should this start end before it listens (killed, say),
    // the start after it finds the folder by the note and takes it again.
    note(std::string(NOTE_SOCKET) + path->string());
  } else {
    remove_stale_own_folder(socket_file, stale_note_);
  }
  // Only the lock's holder gets here: whatever socket file is there was left by a process that has ended,
  // and so was one an earlier version left in the folder.
  std::error_code ec;
  std::filesystem::remove(folder_ / INSTANCE_SOCKET_FILE, ec);
  const QString name = QString::fromStdString(path->string());
  QLocalServer::removeServer(name);
  server_ = new QLocalServer();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    std::string why = server_->errorString().toStdString();
    delete server_;
    server_ = nullptr;
    return cannot("cannot listen on " + path->string() + ": " + why);
  }
  socket_ = *path;
  note(std::string(NOTE_SOCKET) + socket_.string());
  QObject::connect(server_, &QLocalServer::newConnection, server_, [this, on_start = std::move(on_start)] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      // A connection that does not finish the exchange soon (a start that gave up, or anyone holding a
      // connection open) is closed.
      QTimer::singleShot(INSTANCE_IDLE_TIMEOUT, client, [client] { client->abort(); });
      auto asked = std::make_shared<bool>(false);
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, on_start, asked] {
        while (client->canReadLine()) {
          const QByteArray line = client->readLine();
          if (!*asked && line == REQUEST) {
            // The start is carried out only on its "go": one that has ended meanwhile never sends it.
            *asked = true;
            client->write(READY, sizeof READY - 1);
            client->flush();
            continue;
          }
          if (*asked && line == GO) {
            client->disconnectFromServer();
            on_start();
            return;
          }
          client->abort();
          return;
        }
        if (client->bytesAvailable() > 256) client->abort();  // no line of ours is that long
      });
    }
  });
  return {};
}

}  // namespace shell::qt
