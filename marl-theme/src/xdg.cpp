/*
 * Finds the user's home and cache directories and reads whole files for the theme loader. The home
 * comes from HOME when set, otherwise from the password database entry of the current user. The
 * cache is XDG_CACHE_HOME, or the home's ".cache". read_file returns the bytes of a regular file,
 * or nothing on any failure.
 */
#include "xdg.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace marl::theme::detail {

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no limit; 512 is only a starting size that the loop below grows.
  if (size <= 0) size = 512;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  // getpwuid_r answers ERANGE while the buffer is too small, so the size doubles (512, 1024, 2048,
  // …) until the entry fits.
  while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> cache_dir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // An empty or relative XDG_CACHE_HOME is ignored, and the home's ".cache" is used instead.
  if (cache != nullptr && cache[0] == '/') return std::filesystem::path(cache);
  if (auto home = home_dir()) return *home / ".cache";
  return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Only a regular file (or a link to one) is read: a named pipe would otherwise hold the
  // caller until something writes to it. Non-blocking, so that opening one never waits.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried; any other read error discards the text read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace marl::theme::detail
