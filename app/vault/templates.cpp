/*
 * Decides where new notes go, lists the vault's templates and creates today's note, all according
 * to the vault's Obsidian settings. Folders read from those settings are checked to stay inside
 * the vault before they are joined to its path. ensure_daily_note ties the parts together: a
 * formatted date gives the title and path, and expand_template fills the contents. Problems come
 * back as an Error with text for the user.
 */
#include "app/vault/templates.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/vault/dates.hpp"
#include "core/atomic_write.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "core/paths.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// A folder named in the vault's settings, relative to the vault. Obsidian
// writes its root folder as "/"; anything absolute or with ".." is refused.
Result<fs::path> settings_folder(std::string_view file, std::string_view value) {
  // An empty value or nothing but slashes means the vault itself, returned as an empty path that
  // adds nothing when joined.
  if (value.find_first_not_of('/') == std::string_view::npos) return fs::path();
  if (!stays_inside(value))
    return Error{std::string(file) + " names a folder outside the vault: " + std::string(value)};
  return fs::path(value);
}

std::string expand_placeholder(std::string_view inside, std::string_view title,
                               std::string_view whole) {
  inside = trim(inside);
  std::string_view name = inside;
  std::optional<std::string_view> format;
  // Splits at the first colon only, so "time:HH:mm" keeps "HH:mm" as its format. An empty format,
  // as in "date:", expands to nothing.
  if (const auto colon = inside.find(':'); colon != std::string_view::npos) {
    name = trim(inside.substr(0, colon));
    format = trim(inside.substr(colon + 1));
  }
  if (name == "date") return format_moment_date(format.value_or("YYYY-MM-DD"));
  if (name == "time") return format_moment_date(format.value_or("HH:mm"));
  if (name == "title") return std::string(title);
  // An unknown placeholder stays in the text as written, braces included.
  return std::string(whole);
}

}  // namespace

std::string expand_template(std::string_view text, std::string_view title) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const auto open = text.find("{{", i);
    if (open == std::string_view::npos) break;
    const auto close = text.find("}}", open + 2);
    // An opening without its "}}" ends the search, and the rest is copied as it stands.
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    out += expand_placeholder(text.substr(open + 2, close - open - 2), title,
                              text.substr(open, close + 2 - open));
    // Goes on after the placeholder in the source text, so braces inside an inserted title are not
    // expanded in turn.
    i = close + 2;
  }
  out.append(text.substr(i));
  return out;
}

// Only works out the path; nothing is created or checked for existence.
Result<fs::path> new_note_path(const fs::path& vault, std::string_view title,
                               const std::optional<fs::path>& current, TitleFrom from) {
  std::string name(without_md_suffixes(trim(title)));
  for (char& c : name)
    if (std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) c = '-';
  name += ".md";

  // A title with a slash brings its own folder, relative to the vault, so the location setting is
  // not consulted.
  if (name.find('/') != std::string::npos) {
    if (from == TitleFrom::Link && !stays_inside(name))
      return Error{"A note can't be made outside the vault: " + name};
    return vault / name;
  }
  const auto location = read_obsidian_setting(vault, "app.json", "newFileLocation");
  if (location == "folder") {
    const auto value = read_obsidian_setting(vault, "app.json", "newFileFolderPath");
    // The "folder" location without a folder path means the vault's root.
    if (!value) return vault / name;
    auto folder = settings_folder("app.json", *value);
    if (!folder) return Error{folder.error()};
    return vault / *folder / name;
  }
  // The open note's folder serves only when it lies within the vault; otherwise the note goes to
  // the root below.
  if (location == "current" && current) {
    if (const auto parent = parent_folder(*current)) {
      const auto below = path_below(vault, *parent);
      if (below && stays_inside(*below)) return *parent / name;
    }
  }
  return vault / name;
}

Result<std::vector<TemplateEntry>> list_templates(const fs::path& vault) {
  const auto value = read_obsidian_setting(vault, "templates.json", "folder");
  // Without a configured folder the list is empty, which is not an error.
  if (!value) return std::vector<TemplateEntry>{};
  std::string_view relative = *value;
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  // The slashes are stripped first because joining an absolute path would replace the vault
  // instead of extending it: "/Templates/" is read as "Templates".
  if (!stays_inside(relative))
    return Error{"templates.json names a folder outside the vault: " + *value};

  const fs::path folder = vault / relative;
  std::vector<NoteEntry> notes;
  scan_notes(folder, folder, notes);
  std::vector<std::pair<std::string, TemplateEntry>> keyed;
  keyed.reserve(notes.size());
  // Braced initialisers are evaluated left to right, so the key is made before the name is moved
  // away.
  for (auto& n : notes) keyed.push_back({to_lower(n.name), {std::move(n.name), std::move(n.path)}});
  // Sorts without regard to case; names that differ only in case keep the order of the scan.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TemplateEntry> templates;
  templates.reserve(keyed.size());
  for (auto& [_, t] : keyed) templates.push_back(std::move(t));
  return templates;
}

Result<fs::path> ensure_daily_note() {
  const auto vault = vault_path();
  if (!vault) return Error{"No vault found"};
  const auto format = read_obsidian_setting(*vault, "daily-notes.json", "format");
  const auto folder_value = read_obsidian_setting(*vault, "daily-notes.json", "folder");
  const auto template_value = read_obsidian_setting(*vault, "daily-notes.json", "template");

  fs::path folder;
  if (folder_value) {
    auto checked = settings_folder("daily-notes.json", *folder_value);
    if (!checked) return Error{checked.error()};
    folder = std::move(*checked);
  }
  // The format may hold slashes: "YYYY/MM-DD" puts the note in a folder for the year.
  const std::string title = format_moment_date(format.value_or("YYYY-MM-DD"));
  const fs::path relative = folder / (title + ".md");
  // Checks the joined path because the formatted title can contain folders too, not just the
  // folder setting.
  if (!stays_inside(relative))
    return Error{"daily-notes.json's format leads outside the vault: " + title};
  const fs::path path = *vault / relative;
  // An existing note is returned untouched; the template serves only a new one.
  if (exists_followed(path)) return path;

  std::string contents;
  if (template_value) {
    const fs::path template_name = std::string(without_md_suffixes(*template_value)) + ".md";
    if (!stays_inside(template_name))
      return Error{"daily-notes.json names a template outside the vault: " + *template_value};
    // A template that cannot be read leaves the new note empty rather than failing.
    if (const auto text = read_utf8_file(*vault / template_name)) contents = expand_template(*text, title);
  }

  std::error_code ec;
  // Also creates the folders that came from slashes in the date format.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Error{ec.message()};
  // O_EXCL: a note that appeared since the check above is never truncated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Another program made the note in the meantime; its version is used.
    if (errno == EEXIST) return path;
    return Error{"Could not create today's note: " + system_error(errno).message};
  }
  const Status written = write_all(fd, contents);
  ::close(fd);
  // A half-written note must go, or the next call would find it and return it as finished.
  if (!written) {
    ::unlink(path.c_str());
    return Error{"Could not create today's note: " + written.error()};
  }
  return path;
}

}  // namespace vesk
