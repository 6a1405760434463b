// One running browser per application folder. The first start holds a lock file in the folder for as long
// as it runs and listens on a local socket beside it; a later start on the same folder finds the lock held,
// asks the running one over the socket to open a new window, and ends. The lock, not the socket file,
// decides who runs: a socket file left behind by a process that died blocks nothing, since the next holder
// of the lock removes it before it listens.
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

class SingleInstance {
 public:
  enum class Outcome {
    first,        // this process holds the folder (or keeps no lock, when the folder cannot be made)
    handed_over,  // the running one took this start over
    unanswered,   // another process holds the folder but did not answer within the wait
  };

  // Takes the folder's lock, creating the folder with its parents; when another process holds it, asks that
  // one over its socket to take this start over, retrying while it is not listening yet, for at most
  // `wait`. Needs no event loop.
  static std::pair<Outcome, std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder,
                                                                   std::chrono::milliseconds wait);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The holder listens, from the event loop of this thread's Qt application: `on_start` runs there for
  // each later start that asks. An error when the socket cannot be made (its path too long, say); later
  // starts then find the folder held and unanswered.
  Result<void> listen(std::function<void()> on_start);

  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  SingleInstance(int lock_fd, std::filesystem::path folder);

  int lock_fd_ = -1;
  std::filesystem::path socket_;
  QLocalServer* server_ = nullptr;
};

}  // namespace shell::qt
