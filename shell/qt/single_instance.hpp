// One running browser per application folder. The first start holds a lock on the folder for as long as its
// process lives and listens on a local socket; a later start on the same folder finds the lock held, asks
// the running one over the socket to open a new window, and ends. The lock, not the socket file, decides who
// runs: a socket file left behind by a process that died blocks nothing, since the next holder of the lock
// removes it before it listens.
//
// The lock is let go only when the process ends, after its last thread: a browser that has closed its
// windows still finishes its work in the folder (its workers, its databases, the web engine's profile), and
// a later start waits for it as for any closing browser.
//
// The socket is not in the folder, whose path may be longer than a local socket's address can be (108
// bytes): it is in a folder of the user's own with a short path (instance_socket_path), named from the
// folder. The holder writes where it listens into the lock file, so a later start asks there; one that
// cannot listen writes why, and a later start is told at once. A later start asks at a noted socket only
// when it has the name of its own folder's socket (in whatever folder it is): a data folder copied from a
// used one carries the note of the browser on the original, and a start on the copy is not that one's to
// take over. The lock file is in the data folder, the user's alone, so nobody else can steer a later start.
// When the fixed folder in the temp folder will not do (another user made it first, or put a file or a link
// at its name), the holder makes a folder of its own there with a name nobody can take before (mkdtemp),
// names it in the note as soon as it has made it, and a later start finds it by the note. A new holder keeps
// the note of where the one before it listened until it writes its own (a later start meanwhile finds nobody
// there and tries again), so that the folder named there is taken again or removed by a holder that listens,
// however the starts in between ended. A note saying the one before could not listen is cleared as soon as
// the lock is taken.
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
// Where an earlier version listened, in the folder itself: a later start still asks there when no socket
// of this version answers.
inline constexpr const char* INSTANCE_SOCKET_FILE = "tarvonett.sock";

// The socket of the browser on `folder`: "tarvonett-{hash}.sock", the hash taken of the folder's canonical
// path, in $XDG_RUNTIME_DIR when that is a folder of this user's own that nobody else may enter, else in
// {tmp}/tarvonett-{uid} (made 0700 when missing, refused when it is not a folder, not the user's own or
// others may enter it; {tmp} is $TMPDIR when that is an absolute path short enough, else /tmp). An error
// saying why when neither will do, or when the path would still be too long for a socket: the holder then
// listens in {tmp}/tarvonett-{uid}-XXXXXX, a folder it makes (0700) and removes when it stops listening.
Result<std::filesystem::path> instance_socket_path(const std::filesystem::path& folder);

// How long the running one keeps a connection that has not finished the exchange.
inline constexpr std::chrono::milliseconds INSTANCE_IDLE_TIMEOUT{5000};

class SingleInstance {
 public:
  enum class Outcome {
    first,        // this process holds the folder (or keeps no lock, when no lock can be had there)
    handed_over,  // the running one took this start over
    unanswered,   // another process held the folder all through the wait and did not take the start over
    unreachable,  // another process holds the folder and has no socket to be asked on: `why` says why
  };

  // Takes the folder's lock, creating the folder with its parents. While another process holds it, asks
  // that one over its socket to take this start over and tries the lock again every tenth of a second, for
  // at most `wait`: a running one that is closing holds the lock without answering until it ends, and this
  // start then runs itself. It asks where the holder noted (a socket of this folder's name, in a folder
  // that is the user's own and nobody else may enter), else at instance_socket_path, else where an earlier
  // version listened; with no such place yet it waits for the holder's note. Ends at once as `unreachable`
  // when the holder cannot have a socket: the folder cannot be written (a browser on it does not listen), or
  // the holder wrote that it cannot listen. `why`, when given, gets the reason of an `unreachable`. Needs no
  // event loop.
  static std::pair<Outcome, std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder,
                                                                   std::chrono::milliseconds wait,
                                                                   std::string* why = nullptr);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The holder listens, from the event loop of this thread's Qt application: `on_start` runs there for
  // each later start that completes the exchange. At instance_socket_path, or, when that will not do, in a
  // folder of its own it makes (or takes again: the one a killed holder before it made and noted). A
  // connection that has not completed it within INSTANCE_IDLE_TIMEOUT is closed. An error when the socket
  // cannot be made (no folder for it, a data folder that cannot be written); it is written into the lock file
  // when it can be, and later starts are then told at once.
  Result<void> listen(std::function<void()> on_start);

  // Stops listening (the socket file goes) and keeps the lock for the rest of the process: the system lets
  // go of it when the process has ended, whatever thread still runs until then. Later starts wait for it.
  // The object holds nothing afterwards.
  void keep_lock_until_exit();

  // Where it listens (empty before listen, or when it cannot).
  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  SingleInstance(int lock_fd, bool writable, std::filesystem::path folder, std::string stale_note);
  void note(const std::string& line);
  void stop_listening();

  int lock_fd_ = -1;
  bool lock_writable_ = false;
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  std::string stale_note_;         // what the holder before noted, read when the lock was taken
  std::filesystem::path own_dir_;  // the folder this holder made for its socket, if it made one
  QLocalServer* server_ = nullptr;
};

}  // namespace shell::qt
