/*
 * Makes vesk the default application for Markdown by running xdg-mime, and gives the default back
 * on request. switch_markdown_default picks one of two paths. The first installs the desktop
 * entry, writes the earlier application's id to a record file and then changes the default; the
 * second reads that file, sets the id found there and deletes the file. The record on disk is what
 * links the two, so they may run in separate processes.
 */
#include "core/desktop_mime.hpp"

#include <unistd.h>

#include <cstdlib>

#include "core/atomic_write.hpp"
#include "core/desktop_process.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view VESK_ID = "vesk.desktop";

fs::path record_path(const fs::path& state) { return state / "vesk" / "markdown-default"; }

// The user's own folder comes first, so its entry for an id wins over a system-wide one.
std::vector<fs::path> data_search_folders(const fs::path& data) {
  std::vector<fs::path> folders{data};
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string_view dirs = env && is_utf8(env) ? env : "/usr/local/share:/usr/share";
  for (;;) {
    const auto colon = dirs.find(':');
    // Empty entries are dropped: "/a::/b" adds /a and /b.
    if (const auto entry = dirs.substr(0, colon); !entry.empty()) folders.emplace_back(std::string(entry));
    if (colon == std::string_view::npos) return folders;
    dirs.remove_prefix(colon + 1);
  }
}

std::optional<std::string> name_line(std::string_view entry) {
  for (;;) {
    const auto end = entry.find('\n');
    const auto line = entry.substr(0, end);
    // A translated key such as "Name[de]=" doesn't match, as its fifth character is '['.
    if (line.substr(0, 5) == "Name=") return std::string(trim(line.substr(5)));
    if (end == std::string_view::npos) return std::nullopt;
    entry.remove_prefix(end + 1);
  }
}

Result<std::string> make_default(const MarkdownDefaultRequest& request) {
  if (auto entry = install_desktop_entry(request.dirs.data, request.package_entry); !entry)
    return Error{entry.error()};
  // When vesk is already the default the record stays as it is, so a second run can't replace the
  // earlier application with vesk itself.
  if (auto earlier = xdg_mime_query_default(); earlier && *earlier != VESK_ID) {
    // Written before the default changes: if this fails, the earlier default is still in force.
    if (auto recorded = write_atomic(record_path(request.dirs.state), *earlier); !recorded)
      return Error{recorded.error()};
  }
  if (auto set = xdg_mime_set_default(std::string(VESK_ID)); !set) return Error{set.error()};
  return std::string("markdown files open in vesk");
}

Result<std::string> restore_default(const MarkdownDefaultRequest& request) {
  const auto id = recorded_markdown_default(request.dirs.state);
  if (!id)
    return Error{"no earlier app recorded; pick one with  xdg-mime default <app>.desktop text/markdown"};
  // The record is a file anyone of ours could have edited; never pass a path on.
  if (!is_desktop_id(*id)) return Error{"the recorded earlier app isn't a desktop file id: " + *id};
  // The record is deleted after this succeeds, so a failed restore can be tried again.
  if (auto set = xdg_mime_set_default(*id); !set) return Error{set.error()};
  ::unlink(record_path(request.dirs.state).c_str());
  return "markdown files open in " + desktop_app_name(request.dirs.data, *id) + " again";
}

}  // namespace

bool is_desktop_id(std::string_view id) { return !id.empty() && id.find('/') == std::string_view::npos; }

std::optional<std::string> xdg_mime_query_default() {
  auto run = run_program({"xdg-mime", "query", "default", "text/markdown"}, ChildOutput::Capture);
  if (!run) return std::nullopt;
  std::string id(trim(lossy_utf8(run->output)));
  if (id.empty()) return std::nullopt;
  return id;
}

Status xdg_mime_set_default(const std::string& id) {
  // Stops at the first failure, when text/markdown may have changed already.
  for (const char* type : {"text/markdown", "text/x-markdown"}) {
    auto run = run_program({"xdg-mime", "default", id, type}, ChildOutput::Inherit);
    if (!run || !run->success) return Error{"xdg-mime couldn't change the default"};
  }
  return ok_status();
}

std::optional<std::string> recorded_markdown_default(const fs::path& state) {
  const auto bytes = read_file_bytes(record_path(state));
  if (!bytes) return std::nullopt;
  std::string id(trim(lossy_utf8(*bytes)));
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> read_application_entry(const fs::path& directory, std::string_view id) {
  if (!is_desktop_id(id)) return std::nullopt;
  auto bytes = read_file_bytes(directory / "applications" / std::string(id));
  if (!bytes) return std::nullopt;
  return lossy_utf8(*bytes);
}

std::string desktop_app_name(const fs::path& data, std::string_view id) {
  for (const auto& folder : data_search_folders(data)) {
    const auto entry = read_application_entry(folder, id);
    if (!entry) continue;
    if (auto name = name_line(*entry)) return *name;
    // The first folder that has the entry decides, even if it gives no name; the id is used then.
    break;
  }
  // Without a name, "editor.desktop" shows as "editor".
  std::string name(id);
  while (name.size() >= 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) name.resize(name.size() - 8);
  return name;
}

Result<std::string> switch_markdown_default(const MarkdownDefaultRequest& request) {
  return request.restore ? restore_default(request) : make_default(request);
}

}  // namespace vesk
