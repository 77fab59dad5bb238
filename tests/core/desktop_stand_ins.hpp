// Stand-in programs on PATH for the desktop tests, and a home of their own.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/test_support.hpp"

namespace vesk::test {

// Writes an executable shell script `<bin>/<name>`.
inline void stand_in(const fs::path& bin, const std::string& name, std::string_view body) {
  write_file(bin / name, "#!/bin/sh\n" + std::string(body));
  fs::permissions(bin / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A fresh HOME with the XDG variables unset and `bin` first on PATH.
class DesktopHome {
 public:
  DesktopHome()
      : home_env_("HOME", (tmp_ / "home").string()),
        config_env_("XDG_CONFIG_HOME", std::nullopt),
        data_env_("XDG_DATA_HOME", std::nullopt),
        state_env_("XDG_STATE_HOME", std::nullopt),
        path_env_("PATH", bin().string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/bin")) {
    fs::create_directories(bin());
    fs::create_directories(home());
  }
  fs::path home() const { return tmp_ / "home"; }
  fs::path bin() const { return tmp_ / "bin"; }
  fs::path config() const { return home() / ".config"; }
  fs::path data() const { return home() / ".local/share"; }
  fs::path state() const { return home() / ".local/state"; }
  fs::path tmp() const { return tmp_.path(); }

 private:
  TempDir tmp_;
  ScopedEnv home_env_, config_env_, data_env_, state_env_, path_env_;
};

inline struct timespec mtime_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mtim;
}

inline bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace vesk::test
