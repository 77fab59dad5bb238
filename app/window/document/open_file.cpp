/*
 * Loads a file whole as text for display and sorts documents into notes and code. Reading opens
 * the path once and checks that descriptor from cheap to costly: file type and reported size, then
 * the bytes themselves, then NUL bytes and UTF-8. A failure comes back as a sentence in the
 * result, except that a missing file may come back as a new one. Classification takes content
 * already read and tries the extension first, then the shebang line, then a list of known names.
 * No state is kept between calls.
 */
#include "app/window/document/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "app/highlight/language.hpp"
#include "core/notes.hpp"
#include "core/runtime_dir.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on whichever return the reader takes; -1, from a failed open, is left
// alone.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string system_text(int err) {
  std::string text = std::strerror(err);
  if (auto cut = text.find(" (os error"); cut != std::string::npos) text.resize(cut);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text + ".";
}

std::string size_refusal(std::uint64_t size) {
  return "It's " + std::to_string(size / 1048576) + " MB; vesk opens files up to " +
         std::to_string(MAX_FILE_BYTES / 1048576) + " MB.";
}

// Content stays empty here: the reason travels in `refusal` alone.
FileRead refuse(std::string reason) { return FileRead{{}, std::move(reason), false}; }

// A missing file counts as new when its folder exists or when it lies in the vault, where the
// folder itself may be missing too. A bare name such as "a.md" has an empty parent, so the current
// folder is tested instead.
FileRead missing(const fs::path& path, const std::optional<fs::path>& vault) {
  std::error_code ec;
  const fs::path parent = path.parent_path();
  const bool parent_is_dir = fs::is_directory(parent.empty() ? fs::path(".") : parent, ec);
  if (parent_is_dir || (vault && path_inside(path, *vault))) return FileRead{{}, std::nullopt, true};
  return refuse("It isn't there, and neither is its folder.");
}

// Accepts the prefix, digits, one dash, digits and ".md". The shortest is "vesk-stdin-1-2.md",
// whose last six characters are the minimum tested for, which also keeps the suffix cuts in range.
// A second dash falls into the last part and fails the digit test.
bool is_capture_name(std::string_view name) {
  constexpr std::string_view prefix = "vesk-stdin-";
  if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + 6) return false;
  name.remove_prefix(prefix.size());
  if (name.substr(name.size() - 3) != ".md") return false;
  name.remove_suffix(3);
  const auto dash = name.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

}  // namespace

// Purely lexical: symlinks aren't resolved and neither path need exist. "/notes2/a" isn't inside
// "/notes", since whole components are compared, but a folder is inside itself.
bool path_inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = fs::absolute(path).lexically_normal();
  const fs::path f = fs::absolute(folder).lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

std::string refusal_page(std::string_view reason, std::string_view display) {
  return "## Can't open this\n\n" + std::string(reason) + "\n\n`" + std::string(display) + "`\n";
}

bool is_capture_file(const fs::path& path) {
  if (!is_capture_name(lossy_utf8(path.filename().native()))) return false;
  auto run = runtime_dir();
  if (!run) return false;
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::absolute(path).parent_path(), ec);
  // Both folders are canonical, so a symlinked route to the runtime folder still matches. The last
  // `ec` belongs to the second call, so the order of these tests matters.
  if (ec || folder != fs::canonical(*run, ec) || ec) return false;
  struct stat st {};
  // `lstat` doesn't follow a final symlink, so a link named like a capture is turned down.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

FileRead read_document_file(const fs::path& path, const std::optional<fs::path>& vault) {
  // Non-blocking, so that a pipe given as the file can't hang the window.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    switch (errno) {
      case ENOENT:
        return missing(path, vault);
      case EACCES:
        return refuse("You don't have permission to read it.");
      case EISDIR:
        return refuse("That's a folder, not a file.");
      default:
        return refuse(system_text(errno));
    }
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return refuse(system_text(errno));
  // On Linux a folder opens read-only without an error, so EISDIR above doesn't catch it.
  if (S_ISDIR(st.st_mode)) return refuse("That's a folder, not a file.");
  if (!S_ISREG(st.st_mode)) return refuse("That isn't a regular file: it's a pipe or a device.");
  if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) return refuse(size_refusal(st.st_size));

  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 65536> chunk{};
  // At most one byte past the limit: enough to see a file that grew while read.
  while (content.size() <= MAX_FILE_BYTES) {
    // The loop condition keeps this at 1 or more, so a read of 0 bytes can only mean the end of
    // the file.
    const std::size_t want = std::min<std::size_t>(chunk.size(), MAX_FILE_BYTES + 1 - content.size());
    const ssize_t n = ::read(file.fd, chunk.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(errno == EISDIR ? "That's a folder, not a file." : system_text(errno));
    }
    if (n == 0) break;
    content.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (content.size() > MAX_FILE_BYTES) return refuse(size_refusal(content.size()));
  if (content.find('\0') != std::string::npos)
    return refuse("It has NUL bytes, so it's probably binary; vesk opens text.");
  // NUL is valid UTF-8, which is why it has its own test before this one.
  if (!is_utf8(content)) return refuse("It isn't text that vesk can read: it's binary, or not UTF-8.");
  return FileRead{std::move(content), std::nullopt, false};
}

DocumentKind classify_document(const fs::path& path, std::string_view content) {
  static constexpr std::array<std::string_view, 10> SHELL_FILES = {
      ".zshrc", ".envrc", ".bashrc", ".zshenv", ".profile", "PKGBUILD", ".zprofile", ".xprofile",
      ".bash_logout", ".bash_profile"};
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  const bool normal = !name.empty() && name != "." && name != "..";
  // A leading dot starts no extension: ".bashrc" goes on to the name list below, while "README.MD"
  // gives "md" and is a note.
  if (normal && dot != std::string::npos && dot != 0 && is_utf8(name.substr(dot + 1))) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (ext == "md" || ext == "mdx" || ext == "markdown") return {DocumentKind::Kind::Note, std::nullopt};
    auto language = language_for_fence(ext);
    // An extension that names no language still leaves the shebang line to decide.
    if (!language) language = language_from_shebang(content);
    return {DocumentKind::Kind::Code, language};
  }
  auto language = language_from_shebang(content);
  if (!language && std::find(SHELL_FILES.begin(), SHELL_FILES.end(), name) != SHELL_FILES.end())
    language = "bash";
  return {DocumentKind::Kind::Code, language};
}

bool is_crlf(std::string_view text) {
  std::size_t crlf = 0, lf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lf;
    if (i > 0 && text[i - 1] == '\r') ++crlf;
  }
  // With 2 CRLFs among 3 line feeds, 4 >= 3 holds; with 1, 2 >= 3 doesn't. Without the first test,
  // a text with no line feeds would pass as 0 >= 0.
  return crlf > 0 && 2 * crlf >= lf;
}

}  // namespace vesk
