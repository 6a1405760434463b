#include "src/felles/trygg_fil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "src/felles/logg.hpp"
#include "src/felles/tid.hpp"

namespace tarvo {

namespace {

std::string systemfeil(int feilnr) { return std::error_code(feilnr, std::system_category()).message(); }

// The files this run keeps from writing, by path as the callers spell it (always the application folder
// joined with the file's name), with the reason.
struct Urorte {
  std::mutex m;
  std::map<std::filesystem::path, std::string> filer;
};
Urorte& urorte() {
  static Urorte u;
  return u;
}

std::string mib(std::uint64_t byte) { return std::to_string(byte >> 20) + " MiB"; }

}  // namespace

void hold_urort(const std::filesystem::path& sti, std::string grunn) {
  Urorte& u = urorte();
  std::lock_guard vakt(u.m);
  u.filer.insert_or_assign(sti.lexically_normal(), std::move(grunn));
}

std::optional<std::string> holdt_urort(const std::filesystem::path& sti) {
  Urorte& u = urorte();
  std::lock_guard vakt(u.m);
  const auto it = u.filer.find(sti.lexically_normal());
  if (it == u.filer.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> skriv_filen_trygt(const std::filesystem::path& sti,
                                                   std::string_view innhold) {
  if (auto grunn = holdt_urort(sti)) return std::unexpected(std::move(*grunn));
  // A temporary file beside the target, so the rename stays on one file system and is atomic. mkstemp
  // makes it 0600: the settings and the session (the sites the user visits) are the user's alone.
  std::string mal = sti.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(mal.data());
  if (fd < 0) return std::unexpected(systemfeil(errno));
  const auto feil_og_rydd = [&](int feilnr) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(mal.c_str());
    return std::unexpected(systemfeil(feilnr));
  };
  std::size_t skrevet = 0;
  while (skrevet < innhold.size()) {
    const ssize_t n = ::write(fd, innhold.data() + skrevet, innhold.size() - skrevet);
    if (n < 0) {
      if (errno == EINTR) continue;
      return feil_og_rydd(errno);
    }
    skrevet += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return feil_og_rydd(errno);
  if (::close(fd) != 0) {
    const int feilnr = errno;
    ::unlink(mal.c_str());
    return std::unexpected(systemfeil(feilnr));
  }
  if (std::rename(mal.c_str(), sti.c_str()) != 0) {
    const int feilnr = errno;
    ::unlink(mal.c_str());
    return std::unexpected(systemfeil(feilnr));
  }
  return {};
}

LestFil les_hel_fil(const std::filesystem::path& sti, std::uint64_t maks) {
  LestFil ut;
  // Without O_NONBLOCK a named pipe in the file's place would hold the start until someone writes to it.
  const int fd = ::open(sti.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int feilnr = errno;
    if (feilnr == ENOENT) return ut;
    ut.utfall = LestFil::Utfall::lesefeil;
    ut.feil = systemfeil(feilnr);
    return ut;
  }
  struct Lukk {
    int fd;
    ~Lukk() { ::close(fd); }
  } lukk{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ut.utfall = LestFil::Utfall::lesefeil;
    ut.feil = systemfeil(errno);
    return ut;
  }
  if (!S_ISREG(st.st_mode)) {
    ut.utfall = LestFil::Utfall::ikke_fil;
    return ut;
  }
  // Judged by its size before a byte is read: a sparse file of a gigabyte costs nothing to refuse.
  if (static_cast<std::uint64_t>(st.st_size) > maks) {
    ut.utfall = LestFil::Utfall::for_stor;
    return ut;
  }
  if (st.st_size > 0) ut.tekst.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ut.utfall = LestFil::Utfall::lesefeil;
      ut.feil = systemfeil(errno);
      ut.tekst.clear();
      return ut;
    }
    if (n == 0) break;
    // One that grows while it is read (or says less of itself than it holds) is cut off at the bound.
    if (ut.tekst.size() + static_cast<std::size_t>(n) > maks) {
      ut.utfall = LestFil::Utfall::for_stor;
      std::string().swap(ut.tekst);
      return ut;
    }
    ut.tekst.append(buf, static_cast<std::size_t>(n));
  }
  ut.utfall = LestFil::Utfall::lest;
  return ut;
}

std::expected<std::filesystem::path, std::string> legg_til_side(const std::filesystem::path& sti,
                                                                std::int64_t ms) {
  const std::string grunn = sti.string() + ".skadet-" + std::to_string(ms);
  for (int n = 0; n < 100; ++n) {
    const std::string ny = n == 0 ? grunn : grunn + "-" + std::to_string(n);
    // Never over a file that is there: an earlier copy set aside is the user's too.
    int rc = ::renameat2(AT_FDCWD, sti.c_str(), AT_FDCWD, ny.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: look first (nothing else writes this folder then).
      struct stat st {};
      if (::lstat(ny.c_str(), &st) == 0) {
        errno = EEXIST;
      } else {
        rc = std::rename(sti.c_str(), ny.c_str());
      }
    }
    if (rc == 0) return std::filesystem::path(ny);
    if (errno != EEXIST) return std::unexpected(systemfeil(errno));
  }
  return std::unexpected(systemfeil(EEXIST));
}

void legg_skadet_fil_til_side(std::string_view tagg, const std::filesystem::path& sti, std::string_view folge,
                              LestFil::Utfall utfall) {
  const std::string navn = sti.filename().string();
  const std::string hva = utfall == LestFil::Utfall::for_stor ? "er større enn " + mib(MAKS_LITEN_FIL)
                                                              : std::string("kunne ikke leses");
  if (const auto ny = legg_til_side(sti, naa_ms())) {
    logg_linje(std::string(tagg) + " " + navn + " " + hva + " og er lagt til side som " + ny->string() +
               "; " + std::string(folge));
  } else {
    logg_linje(std::string(tagg) + " " + navn + " " + hva + ", og kunne ikke legges til side (" + ny.error() +
               "); " + std::string(folge));
  }
}

void ta_hand_om_ulest_fil(std::string_view tagg, const std::filesystem::path& sti, const LestFil& lest,
                          std::string_view folge) {
  const std::string navn = sti.filename().string();
  switch (lest.utfall) {
    case LestFil::Utfall::for_stor:
      legg_skadet_fil_til_side(tagg, sti, folge, lest.utfall);
      return;
    case LestFil::Utfall::lesefeil:
      // What it holds is unknown, so nothing of this run may replace it: a save would put the defaults in
      // place of the user's own.
      hold_urort(sti, navn + " kunne ikke leses ved start (" + lest.feil +
                          "), og blir ikke skrevet over før neste start");
      logg_linje(std::string(tagg) + " " + navn + " kunne ikke leses (" + lest.feil + "); " +
                 std::string(folge) + ", og fila blir ikke skrevet over i denne kjøringen");
      return;
    case LestFil::Utfall::mangler:
    case LestFil::Utfall::ikke_fil:
    case LestFil::Utfall::lest:
      return;
  }
}

}  // namespace tarvo
