#include "shell/qt/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>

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

  // A later start's claim on another thread while this one runs the event loop for the holder.
  Outcome claim_beside_loop(std::chrono::milliseconds wait) {
    auto later = std::async(std::launch::async, [&] { return SingleInstance::claim(folder, wait).first; });
    while (later.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
    return later.get();
  }

  std::filesystem::path root, folder;
};

TEST_F(SingleInstanceTest, TheFirstStartHoldsTheFolderAndALaterOneHandsOver) {
  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  ASSERT_NE(holder, nullptr);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  EXPECT_EQ(holder->socket_path(), folder / INSTANCE_SOCKET_FILE);

  EXPECT_EQ(claim_beside_loop(10s), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(claim_beside_loop(10s), Outcome::handed_over);
  EXPECT_EQ(starts, 2);

  // Once the holder has ended, the next start runs of its own.
  holder.reset();
  auto [after, next] = SingleInstance::claim(folder, 5s);
  EXPECT_EQ(after, Outcome::first);
  EXPECT_NE(next, nullptr);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindDoesNotBlockAStart) {
  std::filesystem::create_directories(folder);
  // What a process killed while it listened leaves: a bound socket file that nobody accepts on.
  const std::string path = (folder / INSTANCE_SOCKET_FILE).string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));
  // And a lock file from that run, no longer locked.
  std::ofstream(folder / INSTANCE_LOCK_FILE) << "";

  auto [outcome, holder] = SingleInstance::claim(folder, 5s);
  ASSERT_EQ(outcome, Outcome::first);
  int starts = 0;
  ASSERT_TRUE(holder->listen([&] { ++starts; }));
  EXPECT_EQ(claim_beside_loop(10s), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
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
  EXPECT_EQ(later.get(), Outcome::handed_over);
  EXPECT_EQ(starts, 1);
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeMadeStartsWithoutAHold) {
  std::filesystem::create_directories(root);
  std::ofstream(root / "file") << "x";
  auto [outcome, holder] = SingleInstance::claim(root / "file" / "below", 1s);
  EXPECT_EQ(outcome, Outcome::first);
  EXPECT_EQ(holder, nullptr);
}

}  // namespace
}  // namespace shell::qt
