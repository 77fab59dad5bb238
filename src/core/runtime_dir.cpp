#include "core/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vesk {

Result<std::filesystem::path> runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg);

  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(tmp ? tmp : "/tmp") / ("vesk-" + std::to_string(getuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);

  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return system_error(errno);
  // A directory with no group or other bits, owned by us; links are refused.
  if ((st.st_mode & 0xF03F) != 0x4000 || st.st_uid != getuid())
    return Error{dir.string() + " isn't a private folder of yours"};
  return dir;
}

}  // namespace vesk
