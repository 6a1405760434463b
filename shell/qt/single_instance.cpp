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
  // Named from the folder as it is on disk, however the path to it was spelled.
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = std::filesystem::absolute(folder, ec).lexically_normal();
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(canonical.string()), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  const std::string name = "tarvonett-" + hash.toStdString() + ".sock";

  struct Place {
    std::filesystem::path dir;
    bool make;
  };
  std::vector<Place> places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    places.push_back({runtime, false});
  }
  places.push_back({"/tmp/tarvonett-" + std::to_string(::geteuid()), true});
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

SingleInstance::SingleInstance(int lock_fd, bool writable, std::filesystem::path folder)
    : lock_fd_(lock_fd), lock_writable_(writable), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_->close();  // removes the socket file
    delete server_;
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void SingleInstance::keep_lock_until_exit() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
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
  const std::string earlier_socket = (folder / INSTANCE_SOCKET_FILE).string();
  const auto end = Clock::now() + wait;
  Question question;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      closer.keep = true;
      // Whatever an earlier holder noted is over; this one notes its own when it listens.
      if (writable) (void)::ftruncate(fd, 0);
      return {Outcome::first, std::unique_ptr<SingleInstance>(new SingleInstance(fd, writable, folder))};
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
    // The running one listens once its own start is far enough; until then the connection is refused. One
    // that is closing accepts the connection but never answers; it ends, and the lock is free. It is asked
    // where it noted, else where this start finds the socket of this version, else where an earlier version
    // listened.
    if (!question.open()) {
      std::vector<std::string> places;
      if (note.starts_with(NOTE_SOCKET)) places.push_back(note.substr(NOTE_SOCKET.size()));
      if (own_socket) places.push_back(own_socket->string());
      if (std::filesystem::exists(earlier_socket, ec)) places.push_back(earlier_socket);
      if (places.empty()) return unreachable(own_socket.error().text);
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
  if (!path) return cannot(path.error().text);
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
