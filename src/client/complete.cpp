#include "client/complete.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "core/obsidian.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

enum class Kind { Skip, Folder, Other };

// What an entry is, without following links: a link, even to a folder, is
// never walked into, but a link named like a note is listed like one.
Kind entry_kind(DIR* dir, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR ? Kind::Folder : Kind::Other;
  struct stat st {};
  if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Skip;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

// `prefix` is the directory's path relative to the root, with a final '/'.
void walk(const fs::path& directory, const std::string& prefix, std::vector<std::string>& out) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // also "." and ".."
    const Kind kind = entry_kind(dir, entry);
    if (kind == Kind::Skip) continue;
    if (kind == Kind::Folder) {
      walk(directory / std::string(name), prefix + std::string(name) + '/', out);
    } else if (name.size() > 3 && name.substr(name.size() - 3) == ".md") {
      out.push_back(lossy_utf8(prefix + std::string(name.substr(0, name.size() - 3))));
    }
  }
  ::closedir(dir);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view last_part(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

void collect_notes(const fs::path& root, const fs::path& directory, std::vector<std::string>& out) {
  const fs::path relative = directory.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return;  // not below the root
  walk(directory, relative == "." ? std::string() : relative.string() + '/', out);
}

void sort_completions(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) keyed.emplace_back(to_lower(name), std::move(name));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

std::vector<std::string> completion_lines(const std::vector<std::string>& names, std::string_view word) {
  const std::string w = to_lower(word);
  // A name with a line break can't be one line: it would complete as two wrong names.
  auto fits = [](const std::string& name) { return name.find('\n') == std::string::npos; };
  std::vector<std::string> lines;
  for (const auto& name : names)
    if (fits(name) && starts_with(to_lower(name), w)) lines.push_back(name);
  if (lines.empty()) {
    for (const auto& name : names)
      if (fits(name) && starts_with(to_lower(last_part(name)), w)) lines.push_back(name);
  }
  // bash would otherwise shorten the typed word to the candidates' common prefix.
  if (lines.size() >= 2) lines.insert(lines.begin(), std::string(word));
  return lines;
}

void complete_notes(std::string_view word, std::FILE* out) {
  const auto vault = vault_path();
  if (!vault) return;
  std::vector<std::string> names;
  collect_notes(*vault, *vault, names);
  sort_completions(names);
  for (const auto& line : completion_lines(names, word)) {
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF) break;
  }
  std::fflush(out);
}

int complete_command(int argc, char** argv) {
  complete_notes(argc > 2 ? lossy_utf8(argv[2]) : std::string(), stdout);
  return 0;
}

}  // namespace vesk
