/*
 * Turns one command-line argument into an existing path, a file to create, text for the note
 * switcher, or a refusal. Existing things win: the working directory is tried first, then the
 * vault as the literal name, with ".md" added, and as a wikilink. Only when all of these miss does
 * the spelling of the argument decide between a new file and a switcher query. The line-suffix
 * functions strip trailing numbers and pass the rest through the same resolution, keeping the
 * result only if something was found.
 */
#include "core/arguments.hpp"

#include <cstdlib>

#include "core/links.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;
using Found = ResolvedArgument::Found;
using New = ResolvedArgument::New;
using Query = ResolvedArgument::Query;

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text after the file name's last '.', when short, plain and not a dot-name's.
std::optional<std::string> extension_of(const fs::path& p) {
  const auto name = last_name(p);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name->substr(dot + 1);
  if (ext.size() > 8) return std::nullopt;
  for (char c : ext)
    if (!is_ascii_alnum(c)) return std::nullopt;
  return ext;
}

bool is_md(const std::optional<std::string>& ext) {
  // Setting bit 0x20 lowers an ASCII letter, so "MD" and "Md" count as well.
  return ext && ext->size() == 2 && (((*ext)[0] | 0x20) == 'm') && (((*ext)[1] | 0x20) == 'd');
}

// None means nothing is there, so the caller tries its next candidate. A file gives its canonical
// path. A folder inside the vault becomes switcher text, and any other folder is returned as
// found.
std::optional<ResolvedArgument> existing(const fs::path& c, const ArgumentContext& context) {
  if (!exists_followed(c)) return std::nullopt;
  if (!is_folder(c)) return ResolvedArgument{Found{canonical_or(c)}};
  if (!context.vault) return ResolvedArgument{Found{c}};
  std::error_code ec1, ec2;
  // Both sides are made canonical so that a symbolic link in either path can't hide that the
  // folder lies in the vault. If either can't be resolved, the folder is treated as outside.
  const fs::path folder = fs::canonical(c, ec1);
  const fs::path vault = fs::canonical(*context.vault, ec2);
  if (ec1 || ec2) return ResolvedArgument{Found{c}};
  const auto rest = path_below(vault, folder);
  if (!rest) return ResolvedArgument{Found{c}};
  const std::string r = lossy_utf8(rest->native());
  // The vault itself leaves an empty rest and gives "", while its subfolder "work" gives "work/".
  return ResolvedArgument{Query{r.empty() ? r : r + "/"}};
}

// The file doesn't exist yet, so only its parent can be made canonical; the name is then put back.
// With a missing parent the path stays as it was given.
fs::path new_file_path(const fs::path& p) {
  const auto parent = parent_folder(p);
  const auto name = last_name(p);
  if (!parent || !name) return p;
  std::error_code ec;
  const fs::path folder = fs::canonical(parent->empty() ? fs::path(".") : *parent, ec);
  if (ec) return p;
  return folder / *name;
}

// An optional '+' and one or more digits, within 64 bits.
std::optional<std::uint64_t> parse_line_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since n * 10 + d would wrap silently past 64 bits.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

ArgumentContext argument_context() {
  ArgumentContext context;
  const char* home = std::getenv("HOME");
  if (home && is_utf8(home)) context.home = home;
  context.vault = vault_path();
  return context;
}

ResolvedArgument resolve_argument(const fs::path& cwd, std::string_view arg,
                                  const ArgumentContext& context) {
  std::string x(arg);
  if (!context.home.empty() && (arg == "~" || arg.starts_with("~/")))
    x = context.home + std::string(arg.substr(1));
  // An absolute x replaces cwd here, which is how "/tmp/a" and an expanded "~/a" ignore the
  // working directory.
  const fs::path p = cwd / x;
  const bool absolute = x.starts_with('/');
  const bool placed = absolute || cwd.is_absolute();
  // A vault name never leads out of the vault: nothing absolute, no "..".
  const bool in_vault = context.vault && !absolute && stays_inside(x);

  if (placed)
    if (auto r = existing(p, context)) return *r;
  if (in_vault) {
    if (auto r = existing(*context.vault / x, context)) return *r;
    if (auto r = existing(*context.vault / (x + ".md"), context)) return *r;
    if (auto note = resolve_wikilink(*context.vault, std::nullopt, x))
      return {Found{canonical_or(*note)}};
  }

  // Nothing exists: a new file, or a name for the switcher.
  const auto ext = extension_of(x);
  const bool made_new =
      absolute || arg.starts_with("./") || arg.starts_with("../") || arg.starts_with('~') ||
      (placed && arg.find('/') != std::string_view::npos && is_md(ext) && parent_folder(p) &&
       is_folder(parent_folder(p)->empty() ? fs::path(".") : *parent_folder(p))) ||
      (ext && !is_md(ext)) || !context.vault;
  if (!made_new) return {Query{std::string(without_md_suffixes(arg))}};
  if (!placed) return {ResolvedArgument::Unplaced{}};
  return {New{new_file_path(p)}};
}

ResolvedArgument resolve_argument(const fs::path& cwd, std::string_view arg) {
  return resolve_argument(cwd, arg, argument_context());
}

std::optional<LineTarget> resolve_line_suffix(const fs::path& cwd, std::string_view arg,
                                              const ArgumentContext& context) {
  const auto last = arg.rfind(':');
  if (last == std::string_view::npos) return std::nullopt;
  const auto tail = parse_line_number(arg.substr(last + 1));
  if (!tail) return std::nullopt;

  std::string_view file = arg.substr(0, last);
  std::uint64_t line = *tail;
  // For "a.md:12:5" the last number is 5 and the middle one 12, so the line is 12 and 5 is
  // dropped. For "a:b.md:3" the middle part isn't a number, so the file stays "a:b.md" and the
  // line is 3.
  if (const auto middle_colon = file.rfind(':'); middle_colon != std::string_view::npos) {
    if (const auto middle = parse_line_number(file.substr(middle_colon + 1))) {
      file = file.substr(0, middle_colon);
      line = *middle;
    }
  }
  if (file.empty()) return std::nullopt;
  const auto resolved = resolve_argument(cwd, file, context);
  if (const auto* found = resolved.found()) return LineTarget{found->path, line};
  return std::nullopt;
}

std::optional<LineTarget> resolve_line_suffix(const fs::path& cwd, std::string_view arg) {
  return resolve_line_suffix(cwd, arg, argument_context());
}

}  // namespace vesk
