// One running browser per application folder. The first start holds a lock on the folder for as long as it
// runs and listens on a local socket beside it; a later start on the same folder finds the lock held, asks
// the running one over the socket to open a new window, and ends. The lock, not the socket file, decides who
// runs: a socket file left behind by a process that died blocks nothing, since the next holder of the lock
// removes it before it listens.
//
// The hand-over is a short exchange, so that a start that gave up is never carried out later: the later start
// asks ("new-window"), the running one answers that it is there ("ready"), and only the later start's "go"
// makes it open the window. A running one that was stopped and goes on finds the question of a start that
// has ended meanwhile, answers into a closed connection and does nothing.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/types.hpp"

class QLocalServer;

namespace shell::qt {

inline constexpr const char* INSTANCE_LOCK_FILE = "tarvonett.lock";
inline constexpr const char* INSTANCE_SOCKET_FILE = "tarvonett.sock";

// How long the running one keeps a connection that has not finished the exchange.
inline constexpr std::chrono::milliseconds INSTANCE_IDLE_TIMEOUT{5000};

class SingleInstance {
 public:
  enum class Outcome {
    first,        // this process holds the folder (or keeps no lock, when no lock can be had there)
    handed_over,  // the running one took this start over
    unanswered,   // another process held the folder all through the wait and did not take the start over
    unreachable,  // another process holds a folder that cannot be written: it has no socket to be asked on
  };

  // Takes the folder's lock, creating the folder with its parents. While another process holds it, asks
  // that one over its socket to take this start over and tries the lock again every tenth of a second, for
  // at most `wait`: a running one that is closing holds the lock without answering until it ends, and this
  // start then runs itself. Needs no event loop.
  static std::pair<Outcome, std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder,
                                                                   std::chrono::milliseconds wait);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The holder listens, from the event loop of this thread's Qt application: `on_start` runs there for
  // each later start that completes the exchange. A connection that has not completed it within
  // INSTANCE_IDLE_TIMEOUT is closed. An error when the socket cannot be made (its path too long, a folder
  // that cannot be written); later starts then find the folder held and unanswered.
  Result<void> listen(std::function<void()> on_start);

  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  SingleInstance(int lock_fd, std::filesystem::path folder);

  int lock_fd_ = -1;
  std::filesystem::path socket_;
  QLocalServer* server_ = nullptr;
};

}  // namespace shell::qt
