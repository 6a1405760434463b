#include "shell/qt/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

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
// browser. `writable` tells which.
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

SingleInstance::SingleInstance(int lock_fd, std::filesystem::path folder)
    : lock_fd_(lock_fd), socket_(std::move(folder) / INSTANCE_SOCKET_FILE) {}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_->close();  // removes the socket file
    delete server_;
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

std::pair<SingleInstance::Outcome, std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::filesystem::path& folder, std::chrono::milliseconds wait) {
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

  const std::string socket = (folder / INSTANCE_SOCKET_FILE).string();
  const auto end = Clock::now() + wait;
  Question question;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      closer.keep = true;
      return {Outcome::first, std::unique_ptr<SingleInstance>(new SingleInstance(fd, folder))};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {Outcome::first, nullptr};  // a file system without locks
    // Held. The holder of a folder that cannot be written has no socket there, nor ever will.
    if (!writable && !std::filesystem::exists(socket, ec)) return {Outcome::unreachable, nullptr};

    const auto now = Clock::now();
    if (now >= end) return {Outcome::unanswered, nullptr};
    const auto slice = std::min<milliseconds>(RETRY, std::chrono::duration_cast<milliseconds>(end - now));
    // The running one listens once its own start is far enough; until then the connection is refused. One
    // that is closing accepts the connection but never answers; it ends, and the lock is free.
    if (!question.open() && !question.ask(socket)) {
      std::this_thread::sleep_for(slice);
      continue;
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
  const QString name = QString::fromStdString(socket_.string());
  // Only the lock's holder gets here: whatever socket file is there was left by a process that has ended.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    std::string why = server_->errorString().toStdString();
    delete server_;
    server_ = nullptr;
    return fail("cannot listen on " + socket_.string() + ": " + why);
  }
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
