#include "shell/qt/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace shell::qt {
namespace {

using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "single_instance_test";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
    char tmpl[] = "/tmp/tarvo-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    folder = root / "data" / "no.tarvo.browser";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A later start's claim on another thread while this one runs the event loop for the holder, which goes
  // on until `holder_done` holds (at most 10 s more): a start handed over ends at once, and the holder
  // carries it out when it reads the start's last word.
  Outcome claim_beside_loop(std::chrono::milliseconds wait, const std::function<bool()>& holder_done = {}) {
    return claim_beside_loop(folder, wait, holder_done);
  }
  // The same on another data folder.
  Outcome claim_beside_loop(const std::filesystem::path& on, std::chrono::milliseconds wait,
                            const std::function<bool()>& holder_done = {}) {
    auto later = std::async(std::launch::async, [&] { return SingleInstance::claim(on, wait).first; });
    while (later.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
    run_loop_until(holder_done);
    return later.get();
  }
  static void run_loop_until(const std::function<bool()>& done) {
    if (!done) return;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }

  std::filesystem::path root, folder;
};

// Binds a socket file at `path` and closes it, as a killed holder leaves its socket.
void leave_socket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

TEST_F(SingleInstanceTest, TheFirstStartHoldsTheFolderAndALaterOneHandsOver) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  ASSERT_NE(holder, nullptr);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  EXPECT_EQ(holder->socket_path(), *instance_socket_path(folder));

  EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 2; }), Outcome::handed_over);
  EXPECT_EQ(starts, 2);

  // Once the holder has ended, the next start runs of its own.
  holder.reset();
  auto [after, next] = SingleInstance::claim(folder, 5s);
  EXPECT_EQ(after, Outcome::first);
  EXPECT_NE(next, nullptr);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindDoesNotBlockAStart) {
  std::filesystem::create_directories(folder);
  // What a process killed while it listened leaves: a bound socket file that nobody accepts on, where this
  // version listens and where an earlier one did.
  const auto own = instance_socket_path(folder);
  ASSERT_TRUE(own) << own.error().text;
  for (const std::string path : {own->string(), (folder / INSTANCE_SOCKET_FILE).string()}) {
    leave_socket(path);
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  // And a lock file from that run, no longer locked, with its note.
  std::ofstream(folder / INSTANCE_LOCK_FILE) << "socket " << own->string() << "\n";

  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / INSTANCE_SOCKET_FILE));
}

// However long the data folder's path (a long user name, a data home of the user's choosing), the socket's
// is short, and a later start reaches the running one.
TEST_F(SingleInstanceTest, ALongFolderPathStillHandsOver) {
  folder = root / std::string(100, 'h') / "data" / "no.tarvo.browser";
  ASSERT_GT((folder / INSTANCE_SOCKET_FILE).string().size(), 108u);
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  const auto listening = holder->listen([&] { ++starts; });
  ASSERT_TRUE(listening) << listening.error().text;
  EXPECT_LT(holder->socket_path().string().size(), 108u);
  EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
  // Another folder has a socket of its own.
  EXPECT_NE(*instance_socket_path(folder), *instance_socket_path(root / "other"));
}

// A holder that cannot make its socket says so, and a later start is told why at once instead of waiting
// for an answer that cannot come.
TEST_F(SingleInstanceTest, ASocketThatCannotBeMadeIsToldAtOnce) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  // Something in the socket's place that is no socket and cannot be removed as one.
  const auto path = instance_socket_path(folder);
  ASSERT_TRUE(path);
  std::filesystem::create_directories(*path / "inside");
  const auto listening = holder->listen([] {});
  std::filesystem::remove_all(*path);
  ASSERT_FALSE(listening);
  EXPECT_NE(listening.error().text.find("cannot listen on " + path->string()), std::string::npos)
      << listening.error().text;
  std::string why;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(SingleInstance::claim(folder, 20s, &why).first, Outcome::unreachable);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_EQ(why, listening.error().text);
}

// A holder that is done with its windows keeps the folder until its process ends, and nobody can ask it
// any more: a later start waits for the lock and is not handed over.
TEST_F(SingleInstanceTest, AHolderKeepsTheLockAfterItStopsListening) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  ASSERT_TRUE(holder->listen([] {}));
  const auto path = holder->socket_path();
  holder->keep_lock_until_exit();
  holder.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(SingleInstance::claim(folder, 500ms).first, Outcome::unanswered);
}

TEST_F(SingleInstanceTest, AHolderThatDoesNotListenLeavesTheLaterStartUnanswered) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  // The later start keeps asking for its whole wait and is then told nobody answered; it never runs.
  EXPECT_EQ(claim_beside_loop(300ms), Outcome::unanswered);
}

TEST_F(SingleInstanceTest, ALaterStartWaitsForAHolderThatIsStillStarting) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  std::atomic<bool> asked{false};
  auto later = std::async(std::launch::async, [&] {
    asked = true;
    return SingleInstance::claim(folder, 20s).first;
  });
  while (!asked) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);  // the holder's own start goes on meanwhile
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  while (later.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
  run_loop_until([&] { return starts == 1; });
  EXPECT_EQ(later.get(), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
}

// A holder whose loop has ended (it is closing) holds the folder without answering until it ends; a start
// meanwhile keeps trying the lock and runs once it is free.
TEST_F(SingleInstanceTest, AStartWhileTheHolderClosesRunsOnceItHasEnded) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  std::atomic<bool> asked{false};
  auto later = std::async(std::launch::async, [&] {
    asked = true;
    return SingleInstance::claim(folder, 20s);
  });
  while (!asked) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(500ms);  // connected, and nobody answers: no loop runs here
  holder.reset();
  auto [after, next] = later.get();
  EXPECT_EQ(after, Outcome::first);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(starts, 0);
}

// A holder that does not answer (stopped) leaves later starts unanswered; when it goes on, the starts that
// gave up are not carried out, and the next one is.
TEST_F(SingleInstanceTest, StartsThatGaveUpAreNotCarriedOutWhenTheHolderGoesOn) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  std::vector<std::future<Outcome>> gave_up;
  for (int i = 0; i < 3; ++i) {
    gave_up.push_back(
        std::async(std::launch::async, [&] { return SingleInstance::claim(folder, 400ms).first; }));
  }
  for (auto& f : gave_up) EXPECT_EQ(f.get(), Outcome::unanswered);
  // It goes on: the questions of the three wait in its queue.
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
}

// Connections that never finish the exchange (one says nothing, one asks and never says go) are closed by
// the holder after a few seconds, and start nothing.
TEST_F(SingleInstanceTest, IdleConnectionsAreClosed) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  const std::string path = holder->socket_path().string();
  std::vector<int> fds;
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (i % 2 == 1) {
      ASSERT_EQ(::send(fd, "new-window\n", 11, MSG_NOSIGNAL), 11);
    }
    fds.push_back(fd);
  }
  // Closed: the holder's end is gone, so a read gives the end of the stream (after any "ready").
  auto closed = [](int fd) {
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  };
  std::vector<bool> seen(fds.size(), false);
  const auto until = std::chrono::steady_clock::now() + INSTANCE_IDLE_TIMEOUT * 4;
  std::size_t open = fds.size();
  while (open > 0 && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!seen[i] && closed(fds[i])) {
        seen[i] = true;
        --open;
      }
    }
  }
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(starts, 0);
  for (const int fd : fds) ::close(fd);
}

// A running one of an earlier version opens the window on the question alone and answers "ok": the start
// is handed over, and it is asked once, not again until the wait is up.
TEST_F(SingleInstanceTest, ARunningOneThatAnswersAtOnceIsAskedOnce) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  const std::string path = (folder / INSTANCE_SOCKET_FILE).string();
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 8), 0);
  std::atomic<int> asked{0};
  std::atomic<bool> done{false};
  std::thread earlier([&] {
    while (!done) {
      pollfd p{server, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(server, nullptr, nullptr);
      if (client < 0) continue;
      char buf[64];
      if (::recv(client, buf, sizeof buf, 0) > 0) {
        ++asked;
        (void)::send(client, "ok\n", 3, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  });
  EXPECT_EQ(SingleInstance::claim(folder, 2s).first, Outcome::handed_over);
  done = true;
  earlier.join();
  ::close(server);
  EXPECT_EQ(asked.load(), 1);
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeMadeStartsWithoutAHold) {
  std::filesystem::create_directories(root);
  std::ofstream(root / "file") << "x";
  auto [outcome, holder] = SingleInstance::claim(root / "file" / "below", 1s);
  EXPECT_EQ(outcome, Outcome::first);
  EXPECT_EQ(holder, nullptr);
}

// Sets an environment variable (unsets it when `value` is none) for the life of the object.
class EnvFor {
 public:
  EnvFor(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvFor() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Whether `dir` is a folder (not a link) of this user's own that nobody else may enter.
bool private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Without $XDG_RUNTIME_DIR the socket's only fixed place is {tmp}/tarvonett-{uid}. Whatever another user
// puts at that name first (a folder of theirs, one open to all, a file, a link to a folder of this user's
// or to nothing), the running one listens in a private folder of its own, names it in its note, a later
// start is handed over there, and nothing is written through what was planted. The folder goes with the
// holder.
TEST_F(SingleInstanceTest, AnythingPlantedAtTheFixedTempFolderChangesNothing) {
  const EnvFor no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::filesystem::path tmp = root / "tmp";
  const EnvFor tmpdir("TMPDIR", tmp.string());
  const std::filesystem::path fixed = tmp / ("tarvonett-" + std::to_string(::geteuid()));
  const std::filesystem::path elsewhere = root / "elsewhere";
  constexpr uid_t OTHER = 65534;
  struct Planted {
    const char* kind;
    std::function<bool()> plant;  // false when it cannot be planted here
  };
  const Planted cases[] = {
      {"another user's folder",
       [&] { return ::mkdir(fixed.c_str(), 0700) == 0 && ::chown(fixed.c_str(), OTHER, OTHER) == 0; }},
      {"another user's folder open to all",
       [&] {
         return ::mkdir(fixed.c_str(), 0777) == 0 && ::chmod(fixed.c_str(), 0777) == 0 &&
                ::chown(fixed.c_str(), OTHER, OTHER) == 0;
       }},
      {"a folder of the user's open to others",
       [&] { return ::mkdir(fixed.c_str(), 0755) == 0 && ::chmod(fixed.c_str(), 0755) == 0; }},
      {"a file", [&] { return static_cast<bool>(std::ofstream(fixed) << "planted"); }},
      {"a link to a private folder of the user's",
       [&] {
         return ::mkdir(elsewhere.c_str(), 0700) == 0 && ::symlink(elsewhere.c_str(), fixed.c_str()) == 0;
       }},
      {"a link to nothing", [&] { return ::symlink((root / "nothing").c_str(), fixed.c_str()) == 0; }},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.kind);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(tmp);
    if (!c.plant()) {
      ADD_FAILURE() << "could not plant " << c.kind << ": " << std::strerror(errno);
      continue;
    }
    const auto planted = [&] {
      struct stat st {};
      if (::lstat(fixed.c_str(), &st) != 0) return std::string("gone");
      std::string out = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
      for (const auto& e : std::filesystem::recursive_directory_iterator(fixed, ec))
        out += " " + e.path().string();
      for (const auto& e : std::filesystem::recursive_directory_iterator(elsewhere, ec))
        out += " " + e.path().string();
      return out;
    };
    const std::string before = planted();

    auto [outcome, holder] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    int starts = 0;
    const auto listening = holder->listen([&] { ++starts; });
    ASSERT_TRUE(listening) << listening.error().text;
    const std::filesystem::path own = holder->socket_path().parent_path();
    EXPECT_EQ(own.parent_path(), tmp);
    EXPECT_TRUE(own.filename().string().starts_with(fixed.filename().string() + "-")) << own;
    EXPECT_TRUE(private_dir(own)) << own;
    std::ifstream lock(folder / INSTANCE_LOCK_FILE);
    std::string note;
    std::getline(lock, note);
    EXPECT_EQ(note, "socket " + holder->socket_path().string());

    EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 2; }), Outcome::handed_over);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(planted(), before) << "something was written through what was planted";

    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(own)) << "the holder's own folder stayed";
    auto [after, next] = SingleInstance::claim(folder, 5s);
    EXPECT_EQ(after, Outcome::first);
    EXPECT_NE(next, nullptr);
  }
}

// The folder a killed holder made and noted is taken again while it is still a private folder of the
// user's own; one of that name that is not (another user made it once it was gone, or a link stands there)
// is left alone and a new one made. A later start never asks at a noted socket in a folder others may
// enter, and a note left by a killed holder stops no start.
TEST_F(SingleInstanceTest, AKilledHoldersOwnFolderIsTakenAgainOnlyWhileItIsTheUsersAlone) {
  const EnvFor no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::filesystem::path tmp = root / "tmp";
  const EnvFor tmpdir("TMPDIR", tmp.string());
  const std::string uid = std::to_string(::geteuid());
  const std::filesystem::path fixed = tmp / ("tarvonett-" + uid);
  std::filesystem::create_directories(tmp);
  std::ofstream(fixed) << "planted";
  // The socket's name, from a holder that listens once.
  std::string name;
  {
    auto [outcome, holder] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    ASSERT_TRUE(holder->listen([] {}));
    name = holder->socket_path().filename().string();
  }
  const std::filesystem::path stale = tmp / ("tarvonett-" + uid + "-Ab3xYz");
  struct Case {
    const char* kind;
    std::function<bool()> leave;
    bool taken_again;
  };
  const Case cases[] = {
      {"its own folder with its socket",
       [&] {
         if (::mkdir(stale.c_str(), 0700) != 0) return false;
         leave_socket(stale / name);
         return true;
       },
       true},
      {"another user's folder at that name",
       [&] { return ::mkdir(stale.c_str(), 0700) == 0 && ::chown(stale.c_str(), 65534, 65534) == 0; }, false},
      {"a link at that name",
       [&] {
         const std::filesystem::path target = root / "target";
         return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), stale.c_str()) == 0;
       },
       false},
      {"nothing at that name", [] { return true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::error_code ec;
    std::filesystem::remove_all(stale, ec);
    std::filesystem::remove_all(root / "target", ec);
    ASSERT_TRUE(c.leave()) << std::strerror(errno);
    std::ofstream(folder / INSTANCE_LOCK_FILE, std::ios::trunc)
        << "socket " << (stale / name).string() << "\n";
    auto [outcome, holder] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    int starts = 0;
    const auto listening = holder->listen([&] { ++starts; });
    ASSERT_TRUE(listening) << listening.error().text;
    const std::filesystem::path own = holder->socket_path().parent_path();
    EXPECT_EQ(own == stale, c.taken_again) << own;
    EXPECT_TRUE(private_dir(own)) << own;
    EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
    EXPECT_EQ(starts, 1);
    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(own));
    if (!c.taken_again && std::string_view(c.kind) != "nothing at that name") {
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(stale))) << "what stood there went";
    }
  }

  // A holder still starting whose lock file names a socket in a folder others may enter: the later start
  // does not ask there, waits, and is handed over once the holder listens.
  std::error_code ec;
  std::filesystem::remove_all(stale, ec);
  ASSERT_EQ(::mkdir(stale.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(stale.c_str(), 0777), 0);
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  const int impostor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(impostor, 0);
  {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (stale / name).c_str());
    ASSERT_EQ(::bind(impostor, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(impostor, 8), 0);
  }
  std::ofstream(folder / INSTANCE_LOCK_FILE, std::ios::trunc) << "socket " << (stale / name).string() << "\n";
  std::atomic<bool> asked{false};
  auto later = std::async(std::launch::async, [&] {
    asked = true;
    return SingleInstance::claim(folder, 20s).first;
  });
  while (!asked) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);
  pollfd p{impostor, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the later start asked at a socket in a folder others may enter";
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  while (later.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
  run_loop_until([&] { return starts == 1; });
  EXPECT_EQ(later.get(), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
  ::close(impostor);
}

// A data folder copied from a used one carries the note of the browser on the original in its lock file,
// until the copy's own holder listens and notes its socket. A start on the copy meanwhile is not handed to
// the browser on the original, wherever that one listens (at the fixed place, or in a folder of its own when
// the fixed folder will not do), though it answers there: it is left unanswered, and once the copy's holder
// listens it is that one's. The original takes no start but those on its own folder.
TEST_F(SingleInstanceTest, AStartOnACopiedFolderIsNotHandedToTheOriginal) {
  const EnvFor no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::filesystem::path tmp = root / "tmp";
  const EnvFor tmpdir("TMPDIR", tmp.string());
  const std::filesystem::path fixed = tmp / ("tarvonett-" + std::to_string(::geteuid()));
  const std::filesystem::path copy = root / "copy" / "no.tarvo.browser";
  struct Case {
    const char* where;
    bool fixed_will_do;
  };
  for (const Case& c :
       {Case{"the original at the fixed place", true}, Case{"the original in a folder of its own", false}}) {
    SCOPED_TRACE(c.where);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(tmp);
    if (!c.fixed_will_do) std::ofstream(fixed) << "planted";

    auto [outcome, original] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    int original_starts = 0;
    const auto listening = original->listen([&] { ++original_starts; });
    ASSERT_TRUE(listening) << listening.error().text;
    EXPECT_EQ(original->socket_path().parent_path() == fixed, c.fixed_will_do) << original->socket_path();

    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    std::string note;
    std::getline(std::ifstream(copy / INSTANCE_LOCK_FILE), note);
    ASSERT_EQ(note, "socket " + original->socket_path().string());

    auto [copy_outcome, copy_holder] = SingleInstance::claim(copy, 5s);
    ASSERT_EQ(copy_outcome, Outcome::first);
    EXPECT_EQ(claim_beside_loop(copy, 500ms), Outcome::unanswered);

    int copy_starts = 0;
    const auto copy_listening = copy_holder->listen([&] { ++copy_starts; });
    ASSERT_TRUE(copy_listening) << copy_listening.error().text;
    EXPECT_NE(copy_holder->socket_path(), original->socket_path());
    EXPECT_EQ(claim_beside_loop(copy, 10s, [&] { return copy_starts == 1; }), Outcome::handed_over);
    // The loop has run for both holders meanwhile: a start the original had been handed would show here.
    EXPECT_EQ(original_starts, 0);
    // It answered all along.
    EXPECT_EQ(claim_beside_loop(folder, 10s, [&] { return original_starts == 1; }), Outcome::handed_over);
    EXPECT_EQ(copy_starts, 1);
    EXPECT_EQ(original_starts, 1);
  }
}

// A start that takes the lock and ends before it listens (killed while it starts: as far as the files go,
// one that is destroyed before it listens leaves the same) loses nothing of what the holder before it left.
// The folder a killed holder made and noted is still taken again by the start after, and no folder of the
// user's own is left behind in the temp folder; a note that the holder could not listen still makes no start
// meanwhile give up at once.
TEST_F(SingleInstanceTest, AStartThatEndsBeforeListeningLeavesAKilledHoldersFolderToTheNext) {
  const EnvFor no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::filesystem::path tmp = root / "tmp";
  const EnvFor tmpdir("TMPDIR", tmp.string());
  const std::string uid = std::to_string(::geteuid());
  std::filesystem::create_directories(tmp);
  std::ofstream(tmp / ("tarvonett-" + uid)) << "planted";
  std::string name;
  {
    auto [outcome, holder] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    ASSERT_TRUE(holder->listen([] {}));
    name = holder->socket_path().filename().string();
  }
  // The folders of the form a holder makes, "tarvonett-{uid}-XXXXXX", that stand in the temp folder.
  const auto own_folders = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) {
      const std::string file = e.path().filename().string();
      if (file.starts_with("tarvonett-" + uid + "-")) found.push_back(e.path());
    }
    return found;
  };
  const std::filesystem::path stale = tmp / ("tarvonett-" + uid + "-Ab3xYz");
  struct Case {
    const char* kind;
    std::function<std::string()> leave;  // what the killed holder left; gives its note
    bool taken_again;
  };
  const Case cases[] = {
      {"its own folder with its socket, noted",
       [&] {
         EXPECT_EQ(::mkdir(stale.c_str(), 0700), 0) << std::strerror(errno);
         leave_socket(stale / name);
         return "socket " + (stale / name).string();
       },
       true},
      {"a note that it could not listen", [] { return std::string("no-socket it could not listen"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const auto& dir : own_folders()) std::filesystem::remove_all(dir);
    std::ofstream(folder / INSTANCE_LOCK_FILE, std::ios::trunc) << c.leave() << "\n";

    {
      auto [outcome, holder] = SingleInstance::claim(folder, 5s);
      ASSERT_EQ(outcome, Outcome::first);
      // A start meanwhile finds nobody listening and keeps trying for its whole wait.
      EXPECT_EQ(SingleInstance::claim(folder, 300ms).first, Outcome::unanswered);
    }

    auto [outcome, holder] = SingleInstance::claim(folder, 5s);
    ASSERT_EQ(outcome, Outcome::first);
    EXPECT_EQ(SingleInstance::claim(folder, 300ms).first, Outcome::unanswered);
    int starts = 0;
    const auto listening = holder->listen([&] { ++starts; });
    ASSERT_TRUE(listening) << listening.error().text;
    const std::filesystem::path own = holder->socket_path().parent_path();
    EXPECT_EQ(own == stale, c.taken_again) << own;
    EXPECT_EQ(own_folders(), std::vector<std::filesystem::path>{own})
        << "a folder of the user's own was left";
    EXPECT_EQ(claim_beside_loop(10s, [&] { return starts == 1; }), Outcome::handed_over);
    EXPECT_EQ(starts, 1);
    holder.reset();
    EXPECT_EQ(own_folders(), std::vector<std::filesystem::path>{});
  }
}

}  // namespace
}  // namespace shell::qt
