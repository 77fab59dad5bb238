/*
 * Answers questions about paths by splitting their text into parts, and a few by asking the file
 * system. path_below, last_name, parent_folder and stays_inside build on path_parts, so they agree
 * on what a part is. canonical_or, is_folder and exists_followed look at the disk and follow
 * links.
 */
#include "core/paths.hpp"

#include <sys/stat.h>

namespace vesk {

namespace fs = std::filesystem;

std::vector<std::string> path_parts(const fs::path& p) {
  std::vector<std::string> parts;
  const std::string& s = p.native();
  std::size_t i = 0;
  if (!s.empty() && s[0] == '/') {
    parts.emplace_back("/");
    i = 1;
  }
  while (i < s.size()) {
    std::size_t end = s.find('/', i);
    if (end == std::string::npos) end = s.size();
    const std::string_view part(s.data() + i, end - i);
    // Doubled and trailing slashes leave empty parts, so "/a//./b/" gives "/", "a", "b".
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = end + 1;
  }
  return parts;
}

std::optional<fs::path> path_below(const fs::path& base, const fs::path& p) {
  const auto b = path_parts(base);
  const auto q = path_parts(p);
  if (q.size() < b.size()) return std::nullopt;
  // Whole parts are compared, not characters: "/a/bc" is not below "/a/b".
  for (std::size_t i = 0; i < b.size(); ++i)
    if (b[i] != q[i]) return std::nullopt;
  fs::path rest;
  for (std::size_t i = b.size(); i < q.size(); ++i) rest /= q[i];
  return rest;
}

std::optional<std::string> last_name(const fs::path& p) {
  auto parts = path_parts(p);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
  return std::move(parts.back());
}

std::optional<fs::path> parent_folder(const fs::path& p) {
  const auto parts = path_parts(p);
  if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) return std::nullopt;
  fs::path parent;
  // A lone relative name has an empty parent, not none.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent /= parts[i];
  return parent;
}

bool stays_inside(const fs::path& relative) {
  const auto parts = path_parts(relative);
  // Joining a path that starts with "/" would replace the folder. "a/../b" is refused too, since
  // ".." is not resolved.
  for (const auto& part : parts)
    if (part == "/" || part == "..") return false;
  return true;
}

fs::path canonical_or(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

bool is_folder(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_followed(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace vesk
