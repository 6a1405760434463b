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
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

namespace shell::qt {
namespace {

// What a later start sends, and what the running one answers once it has taken the start over.
constexpr char REQUEST[] = "new-window\n";
constexpr char ANSWER[] = "ok\n";

// One attempt to hand the start over: connect, ask, read the answer. A plain Unix-domain socket (what
// QLocalServer listens on), since a later start asks before any Qt application exists in its process.
bool ask_running(const std::string& socket_path, std::chrono::steady_clock::time_point end) {
  sockaddr_un addr{};
  if (socket_path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  std::string_view out = REQUEST;
  while (!out.empty()) {
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos && answer.size() < 64) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer == ANSWER;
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
  const std::filesystem::path lock_path = folder / INSTANCE_LOCK_FILE;
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {Outcome::first, nullptr};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return {Outcome::first, std::unique_ptr<SingleInstance>(new SingleInstance(fd, folder))};
  }
  const int err = errno;
  ::close(fd);
  if (err != EWOULDBLOCK) return {Outcome::first, nullptr};  // a file system without locks

  // Held: the running one listens once its own start is far enough; until then the connection is refused.
  const std::string socket = (folder / INSTANCE_SOCKET_FILE).string();
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    if (ask_running(socket, end)) return {Outcome::handed_over, nullptr};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {Outcome::unanswered, nullptr};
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
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, on_start] {
        if (!client->canReadLine()) {
          if (client->bytesAvailable() > 256) client->abort();  // no line of ours is that long
          return;
        }
        const QByteArray line = client->readLine();
        if (line == REQUEST) {
          on_start();
          client->write(ANSWER, sizeof ANSWER - 1);
        }
        client->disconnectFromServer();
      });
    }
  });
  return {};
}

}  // namespace shell::qt
