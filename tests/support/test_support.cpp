/*
 * Gives the test programs temporary folders, scoped environment variables, whole-file reads and
 * writes, and a small client for Unix stream sockets. Environment changes go through one shared
 * table: once reserve_environment has installed it, ScopedEnv edits its slots in place, both when
 * it is made and when it is destroyed. With no table, or with environ pointing elsewhere, the same
 * changes fall back to setenv and unsetenv.
 */
#include "support/test_support.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vesk-t.XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

constexpr std::size_t TABLE_SIZE = 4096;
char** table = nullptr;
// Every entry ever made: a reader may still hold a replaced one, so none is
// freed before the program ends.
std::vector<std::unique_ptr<char[]>>& entries() {
  // Held through a pointer, so that no static destructor frees strings environ still points to
  // while the program exits.
  static auto* made = new std::vector<std::unique_ptr<char[]>>;
  return *made;
}

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (!table || environ != table) {  // not reserved, or moved by a setenv elsewhere
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
    return;
  }
  // `at` stays TABLE_SIZE when the name isn't found. Checking for '=' after the name keeps HOME
  // from matching an entry such as HOMEPAGE=x.
  std::size_t count = 0, at = TABLE_SIZE;
  for (; table[count]; ++count)
    if (std::strncmp(table[count], name.c_str(), name.size()) == 0 && table[count][name.size()] == '=') at = count;
  if (value) {
    const std::string text = name + "=" + *value;
    auto entry = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(entry.get(), text.c_str(), text.size() + 1);
    char* made = entries().emplace_back(std::move(entry)).get();
    // A new name needs its own slot and a null after it: with 4095 entries, 4095 + 1 reaches 4096
    // and this throws, while replacing a known name still works.
    if (at == TABLE_SIZE && count + 1 >= TABLE_SIZE) throw std::runtime_error("too many variables");
    table[at == TABLE_SIZE ? count : at] = made;  // the slot after the last stays null
  } else if (at != TABLE_SIZE) {
    // The last entry fills the gap, then the table ends one earlier: a reader
    // meanwhile sees it twice, never a freed one.
    table[at] = table[count - 1];
    table[count - 1] = nullptr;
  }
}

}  // namespace

void reserve_environment() {
  std::size_t count = 0;
  while (environ[count]) ++count;
  // Too many variables to fit with their closing null: environ stays as it is, and set_variable
  // uses setenv.
  if (count + 1 >= TABLE_SIZE) return;
  // The parentheses zero the array, so the slots after the copied pointers are null and end the
  // list.
  table = new char*[TABLE_SIZE]();
  std::copy(environ, environ + count, table);
  environ = table;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // A variable that was unset leaves old_ empty, so the destructor unsets it again instead of
  // making it an empty string.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, old_); }

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int connect_unix(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> socket_round_trip(const fs::path& path, std::string_view bytes) {
  const int fd = connect_unix(path);
  if (fd < 0) return std::nullopt;
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // a service may close an oversized request early
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // A service that reads its request to end of file would otherwise wait for more while recv below
  // waits for its answer.
  shutdown(fd, SHUT_WR);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

std::vector<std::string> logged_warnings(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto nl = text.find('\n', pos);
    const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (line.find("-WARNING **") != std::string_view::npos || line.find("-CRITICAL **") != std::string_view::npos)
      out.emplace_back(line);
    // A last line without a newline has been checked by now; there is nothing after it.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

fs::path source_dir() { return VESK_SOURCE_DIR; }
fs::path binary_dir() { return VESK_BINARY_DIR; }

}  // namespace vesk::test
