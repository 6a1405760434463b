#include "src/felles/trygg_fil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tarvo {

namespace {

std::string systemfeil(int feilnr) { return std::error_code(feilnr, std::system_category()).message(); }

}  // namespace

std::expected<void, std::string> skriv_filen_trygt(const std::filesystem::path& sti,
                                                   std::string_view innhold) {
  // A temporary file beside the target, so the rename stays on one file system and is atomic.
  std::string mal = sti.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(mal.data());
  if (fd < 0) return std::unexpected(systemfeil(errno));
  const auto feil_og_rydd = [&](int feilnr) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(mal.c_str());
    return std::unexpected(systemfeil(feilnr));
  };
  // mkstemp makes the file 0600; the settings and session were always readable like any user file.
  ::fchmod(fd, 0644);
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

}  // namespace tarvo
