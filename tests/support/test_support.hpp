// Small helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

namespace fs = std::filesystem;

// A fresh folder under the sandbox's TMPDIR, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

// Tests set variables while GTK's threads read them, and glibc's setenv
// moves the table of variables when it grows, under a reader's feet. The
// sandbox calls this once, before any thread starts: the table moves to one
// with room to spare, whose entries ScopedEnv then changes in place.
void reserve_environment();

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void write_file(const fs::path& path, std::string_view bytes);
std::string read_file(const fs::path& path);

// A connected Unix stream socket, or -1.
int connect_unix(const fs::path& path);
// Sends `bytes` on a new connection to `path`, half-closes, and reads the whole
// answer; none when nothing listens there.
std::optional<std::string> socket_round_trip(const fs::path& path, std::string_view bytes);

// The lines of a program's standard error that report a warning or critical
// from GTK, GDK, GLib or the program ("Gtk-WARNING **", "GLib-CRITICAL **").
std::vector<std::string> logged_warnings(std::string_view stderr_text);

// Paths of the built programs and of the source tree.
fs::path source_dir();
fs::path binary_dir();

}  // namespace vesk::test
