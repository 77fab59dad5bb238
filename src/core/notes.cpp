#include "core/notes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/obsidian.hpp"
#include "core/paths.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

bool is_note_name(std::string_view name) {
  return name.size() > 3 && name.substr(name.size() - 3) == ".md";
}

std::string joined(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

FileTime time_of(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

struct Walk {
  std::vector<NoteEntry>& out;
  bool times = true;
  std::vector<FolderStamp>* folders = nullptr;  // when wanted
};

enum class Entry : unsigned char { skipped, folder, note };

// What a listing makes of one entry of a folder. Names beginning with '.'
// (also "." and "..", and the saves' temporaries) are skipped; a link is
// never a folder. `st` is filled when the entry had to be looked at to tell.
Entry entry_kind(DIR* d, const dirent* e, struct stat& st, bool& have_stat) {
  const std::string_view name = e->d_name;
  have_stat = false;
  if (name.front() == '.') return Entry::skipped;
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN) {
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry::skipped;
    have_stat = true;
    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type == DT_DIR) return Entry::folder;
  return is_note_name(name) ? Entry::note : Entry::skipped;
}

// One entry's share of its folder's digest. The shares are added up, so the
// order in which a folder is read does not matter.
std::uint64_t entry_digest(Entry kind, std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the kind and the name
  h = (h ^ static_cast<unsigned char>(kind)) * 1099511628211ull;
  for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  // Mixed once more, as a plain sum of FNV values lets near names cancel.
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// `prefix` is what goes before an entry's name in NoteEntry::name.
void scan_folder(int fd, const std::string& dir, const std::string& prefix, Walk& walk) {
  std::optional<std::size_t> stamp;
  if (walk.folders) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      stamp = walk.folders->size();
      walk.folders->push_back({dir, time_of(st)});
    }
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::uint64_t digest = 0;
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    bool have_stat = false;
    const Entry kind = entry_kind(d, e, st, have_stat);
    if (kind == Entry::skipped) continue;
    const std::string_view name = e->d_name;
    digest += entry_digest(kind, name);
    if (kind == Entry::folder) {
      const int sub = ::openat(::dirfd(d), e->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0)
        scan_folder(sub, joined(dir, name), prefix + lossy_utf8(name) + "/", walk);
      continue;
    }
    NoteEntry note;
    note.path = joined(dir, name);
    note.name = prefix + lossy_utf8(name.substr(0, name.size() - 3));
    if (have_stat || (walk.times && ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0))
      note.modified = time_of(st);
    walk.out.push_back(std::move(note));
  }
  ::closedir(d);
  if (stamp) (*walk.folders)[*stamp].entries = digest;
}

// The digest of the folder open at `fd` as a walk makes it; closes `fd`.
std::optional<std::uint64_t> folder_digest(int fd) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  std::uint64_t digest = 0;
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    bool have_stat = false;
    const Entry kind = entry_kind(d, e, st, have_stat);
    if (kind != Entry::skipped) digest += entry_digest(kind, e->d_name);
  }
  ::closedir(d);
  return digest;
}

std::string slash_joined(const fs::path& relative) {
  std::string out;
  for (const auto& part : path_parts(relative)) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return lossy_utf8(out);
}

void scan(const fs::path& root, const fs::path& directory, Walk& walk) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Outside the root, names keep the whole path.
  std::string prefix;
  if (const auto below = path_below(root, directory)) {
    prefix = slash_joined(*below);
    if (!prefix.empty()) prefix += '/';
  } else {
    prefix = lossy_utf8(joined(directory.native(), ""));
  }
  scan_folder(fd, directory.native(), prefix, walk);
}

// The clock that dates changes to files, at its own coarse steps.
FileTime file_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

// A folder changed less than this before a listing may change again with
// the same time: file systems date changes in steps of up to two seconds.
constexpr std::int64_t SETTLED_SECONDS = 2;

bool settled_before(const FileTime& modified, const FileTime& listed) {
  const std::int64_t seconds = modified.seconds + SETTLED_SECONDS;
  return seconds < listed.seconds || (seconds == listed.seconds && modified.nanoseconds < listed.nanoseconds);
}

}  // namespace

std::string_view without_md_suffixes(std::string_view name) {
  while (name.ends_with(".md")) name.remove_suffix(3);
  return name;
}

void scan_notes(const fs::path& root, const fs::path& directory, std::vector<NoteEntry>& out, bool times) {
  Walk walk{out, times, nullptr};
  scan(root, directory, walk);
}

void sort_newest_first(std::vector<NoteEntry>& notes) {
  std::stable_sort(notes.begin(), notes.end(), [](const NoteEntry& a, const NoteEntry& b) {
    if (a.modified.seconds != b.modified.seconds) return a.modified.seconds > b.modified.seconds;
    return a.modified.nanoseconds > b.modified.nanoseconds;
  });
}

std::vector<NoteEntry> list_vault(const fs::path& vault, ListingStamp& stamp) {
  stamp = ListingStamp{vault, {}};
  const FileTime listed = file_clock_now();
  std::vector<NoteEntry> notes;
  Walk walk{notes, true, &stamp.folders};
  scan(vault, vault, walk);
  sort_newest_first(notes);
  for (FolderStamp& f : stamp.folders) f.settled = settled_before(f.modified, listed);
  return notes;
}

namespace {

// A folder whose time moved or is not settled holds the same notes when it
// holds the same names; its stamp then takes its time now.
bool same_names(FolderStamp& f, const FileTime& now) {
  const int fd = ::open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  const auto digest = folder_digest(fd);
  if (digest != f.entries) return false;
  f.modified = time_of(st);
  f.settled = settled_before(f.modified, now);
  return true;
}

}  // namespace

bool listing_current(ListingStamp& stamp, const fs::path& vault) {
  // A vault that could not be opened may be there next time.
  if (stamp.folders.empty() || stamp.vault != vault) return false;
  const FileTime now = file_clock_now();
  for (FolderStamp& f : stamp.folders) {
    struct stat st;
    if (::stat(f.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (f.settled && time_of(st) == f.modified) continue;
    if (!same_names(f, now)) return false;
  }
  return true;
}

std::optional<std::string> read_obsidian_setting(const fs::path& vault, std::string_view file,
                                                 std::string_view key) {
  const auto text = read_utf8_file(vault / ".obsidian" / file);
  if (!text) return std::nullopt;
  std::string quoted;
  quoted.reserve(key.size() + 2);
  quoted.append(1, '"').append(key).append(1, '"');
  const auto at = text->find(quoted);
  if (at == std::string::npos) return std::nullopt;
  const auto open = text->find('"', at + quoted.size());
  if (open == std::string::npos) return std::nullopt;
  const auto close = text->find('"', open + 1);
  if (close == std::string::npos || close == open + 1) return std::nullopt;
  return text->substr(open + 1, close - open - 1);
}

std::string display_path(const fs::path& path) {
  // Document paths have their links resolved; the vault and HOME may be
  // links, so both of their forms are tried. The vault shows by the name the
  // user gave it.
  if (const auto vault = named_vault()) {
    const auto name = last_name(*vault);
    auto below = path_below(canonical_or(*vault), path);
    if (!below) below = path_below(*vault, path);
    if (name && below) return lossy_utf8(*name) + "/" + slash_joined(*below);
  }
  const char* home = std::getenv("HOME");
  if (home && *home && is_utf8(home)) {
    auto below = path_below(home, path);
    if (!below) below = path_below(canonical_or(home), path);
    if (below) {
      const std::string rest = slash_joined(*below);
      return rest.empty() ? "~" : "~/" + rest;
    }
  }
  return lossy_utf8(path.native());
}

}  // namespace vesk
