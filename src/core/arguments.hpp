// What a file argument of a request names: a file to open, a new file, or a
// text for the note switcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

struct ResolvedArgument {
  struct Found {  // an existing file or folder
    std::filesystem::path path;
    bool operator==(const Found&) const = default;
  };
  struct New {  // a missing file, written on first save
    std::filesystem::path path;
    bool operator==(const New&) const = default;
  };
  struct Query {  // switcher text: "folder/", "" for the vault, or an unknown name
    std::string text;
    bool operator==(const Query&) const = default;
  };
  struct Unplaced {  // a path from the working directory, which is unknown (deleted)
    bool operator==(const Unplaced&) const = default;
  };
  std::variant<Found, New, Query, Unplaced> value;

  bool operator==(const ResolvedArgument&) const = default;
  const Found* found() const { return std::get_if<Found>(&value); }
};

// What resolution reads from the environment, injectable for tests.
struct ArgumentContext {
  std::string home;                            // empty: "~" is not expanded
  std::optional<std::filesystem::path> vault;  // none: no vault lookups
};

// HOME (when valid UTF-8) and vault_path().
ArgumentContext argument_context();

// Why an Unplaced argument can't be used.
inline constexpr std::string_view GONE_DIRECTORY = "the working directory no longer exists";

// A `cwd` that isn't absolute is unknown: a client whose working directory
// was deleted sends "." (and GLib says "/" for it, so a command line's own
// directory is checked first). Then only absolute paths, paths under ~, and
// names in the vault resolve; a path that needs the directory is Unplaced.
ResolvedArgument resolve_argument(const std::filesystem::path& cwd, std::string_view arg,
                                  const ArgumentContext& context);
ResolvedArgument resolve_argument(const std::filesystem::path& cwd, std::string_view arg);

struct LineTarget {
  std::filesystem::path path;  // as resolve_argument found it
  std::uint64_t line = 0;

  bool operator==(const LineTarget&) const = default;
};

// "file:N" and "file:N:C" (the column is ignored), for an existing file only.
std::optional<LineTarget> resolve_line_suffix(const std::filesystem::path& cwd,
                                              std::string_view arg, const ArgumentContext& context);
std::optional<LineTarget> resolve_line_suffix(const std::filesystem::path& cwd,
                                              std::string_view arg);

}  // namespace vesk
