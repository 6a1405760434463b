// The engine build at start-up, measured in fresh processes: the program builds its filter engine once per
// process, with cold caches and a fresh heap, so an in-process benchmark repeating the build (a warm heap,
// the lists' pages in the cache) says little about what users wait for.
//
//   engine_build_bench [runs]    (default 9)
//
// starts itself `runs` times in its measuring mode; each child builds the engine from the three embedded
// lists exactly as the program does (parse the lists side by side, then Engine::build with merging, on a
// worker thread while the main thread waits), and prints its times, the CPU time the build took on all of
// its threads (user + system: on a shared machine it moves far less than the wall time does) and the system
// part of it, the minor page faults it caused, the image's size and SHA-256, and the anonymous resident
// memory the process keeps once the build is done and freed memory is handed back (malloc_trim). The parent
// reports min / median / max of each and stops with an error if two children built different images, so a
// change that alters a byte of the image shows at once.
#include <malloc.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adblock/engine.hpp"
#include "adblock/lists.hpp"
#include "embedded_data.hpp"

extern char** environ;

namespace {

constexpr std::string_view CHILD_FLAG = "--measure-once";

struct ChildFigures {
  double parse_ms = 0;
  double build_ms = 0;
  double total_ms = 0;
  std::size_t image_bytes = 0;
  std::string sha256;
  double rss_anon_mib = 0;
  double cpu_ms = 0;        // user + system time of all the process's threads during the build
  double sys_ms = 0;        // the system part of it (page faults, memory map changes, thread starts)
  double minor_faults = 0;  // first touches of fresh pages during the build
};

// The process's user + system time (all threads, ms) and minor page faults so far.
struct Usage {
  double cpu_ms;
  double sys_ms;
  double minor_faults;
};
Usage usage_now() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return {ms(u.ru_utime) + ms(u.ru_stime), ms(u.ru_stime), static_cast<double>(u.ru_minflt)};
}

// The process's anonymous resident memory, from /proc/self/status (kB), in MiB; 0 when it cannot be read.
double rss_anon_mib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return static_cast<double>(kb) / 1024.0;
}

std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 15];
  }
  return out;
}

// One build, as tarvo::bygg_motor does it on the program's engine thread; prints one line
// "parse_ms build_ms total_ms image_bytes sha256 rss_anon_mib".
int measure_once() {
  ChildFigures figures;
  std::shared_ptr<adblock::Engine> engine;
  const Usage before = usage_now();
  std::thread worker([&] {
    const std::array<std::string_view, 3> lists = {tarvo::data::norsk_liste, tarvo::data::easylist,
                                                   tarvo::data::easyprivacy};
    const auto start = std::chrono::steady_clock::now();
    adblock::ParsedPieces rules = adblock::parse_lists_in_pieces(lists, true, adblock::ListParseOptions{});
    const auto parsed = std::chrono::steady_clock::now();
    engine.reset(new adblock::Engine(adblock::Engine::build(std::move(rules), true)));
    const auto built = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    figures.parse_ms = ms(parsed - start).count();
    figures.build_ms = ms(built - parsed).count();
    figures.total_ms = ms(built - start).count();
  });
  worker.join();
  const Usage after = usage_now();
  figures.cpu_ms = after.cpu_ms - before.cpu_ms;
  figures.sys_ms = after.sys_ms - before.sys_ms;
  figures.minor_faults = after.minor_faults - before.minor_faults;
  malloc_trim(0);
  const double rss = rss_anon_mib();
  const auto image = engine->memory().memory().data();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, image.data(), image.size());
  std::printf("%.3f %.3f %.3f %zu %s %.2f %.3f %.3f %.0f\n", figures.parse_ms, figures.build_ms,
              figures.total_ms, image.size(), hex(digest, sizeof digest).c_str(), rss, figures.cpu_ms,
              figures.sys_ms, figures.minor_faults);
  return 0;
}

// Runs this program once in its measuring mode and reads the child's line.
bool run_child(const char* self, ChildFigures& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string flag(CHILD_FLAG);
  char* argv[] = {const_cast<char*>(self), flag.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return false;
  }
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  char hash[65] = {};
  const int read = std::sscanf(text.c_str(), "%lf %lf %lf %zu %64s %lf %lf %lf %lf", &out.parse_ms,
                               &out.build_ms, &out.total_ms, &out.image_bytes, hash, &out.rss_anon_mib,
                               &out.cpu_ms, &out.sys_ms, &out.minor_faults);
  out.sha256 = hash;
  return read == 9;
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  if (argc == 2 && argv[1] == CHILD_FLAG) return measure_once();

  int runs = 9;
  if (argc == 2) {
    const std::string_view text = argv[1];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), runs);
    if (ec != std::errc() || end != text.data() + text.size() || runs < 1) {
      std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
      return 2;
    }
  } else if (argc > 2) {
    std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
    return 2;
  }

  // The child is this very file, so it reads the same embedded lists.
  std::vector<char> self(4096);
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) {
    std::fprintf(stderr, "cannot find this program's file\n");
    return 1;
  }
  self[static_cast<std::size_t>(length)] = '\0';

  std::vector<double> parse, build, total, rss, cpu, sys, faults;
  std::string first_hash;
  std::size_t first_size = 0;
  for (int i = 0; i < runs; ++i) {
    ChildFigures figures;
    if (!run_child(self.data(), figures)) {
      std::fprintf(stderr, "run %d: the measuring child failed\n", i + 1);
      return 1;
    }
    std::printf("run %d: parse %.1f ms, build %.1f ms, total %.1f ms, cpu %.1f ms (sys %.1f), %.0f faults\n",
                i + 1, figures.parse_ms, figures.build_ms, figures.total_ms, figures.cpu_ms, figures.sys_ms,
                figures.minor_faults);
    if (i == 0) {
      first_hash = figures.sha256;
      first_size = figures.image_bytes;
    } else if (figures.sha256 != first_hash || figures.image_bytes != first_size) {
      std::fprintf(stderr, "run %d built a different image: %zu bytes, sha256 %s\n", i + 1,
                   figures.image_bytes, figures.sha256.c_str());
      return 1;
    }
    parse.push_back(figures.parse_ms);
    build.push_back(figures.build_ms);
    total.push_back(figures.total_ms);
    rss.push_back(figures.rss_anon_mib);
    cpu.push_back(figures.cpu_ms);
    sys.push_back(figures.sys_ms);
    faults.push_back(figures.minor_faults);
  }
  const auto line = [](const char* name, const std::vector<double>& values, const char* unit = "ms") {
    const Spread s = spread(values);
    std::printf("%-6s min %7.1f %s   median %7.1f %s   max %7.1f %s\n", name, s.min, unit, s.median, unit,
                s.max, unit);
  };
  double load[3] = {-1, -1, -1};
  (void)::getloadavg(load, 3);
  std::printf("%d fresh processes, load %.1f at the end\n", runs, load[0]);
  line("parse", parse);
  line("build", build);
  line("total", total);
  line("cpu", cpu);
  line("sys", sys);
  line("faults", faults, "");
  line("rss", rss, "MiB");
  std::printf("image  %zu bytes, sha256 %s\n", first_size, first_hash.c_str());
  return 0;
}
