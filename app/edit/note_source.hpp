// Pure operations on a note's source text: line endings, the front matter's
// `updated:` date, and putting edited or new blocks into the note. Offsets are
// byte offsets on character boundaries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit/active_edit.hpp"

namespace vesk {

enum class LineEnding { Lf, CrLf };

std::string_view line_ending_text(LineEnding ending);

// The lines of a text, without their endings; they point into the text.
struct NoteLines {
  std::vector<std::string_view> lines;
  LineEnding ending = LineEnding::Lf;
  bool final_newline = false;  // the text ended with `ending`
};

// A whole new text and where the caret belongs in it.
struct TextEdit {
  std::string text;
  std::size_t caret = 0;

  bool operator==(const TextEdit&) const = default;
};

// The ending is CRLF when CRLF breaks make up at least half of all breaks.
NoteLines split_lines(std::string_view text);

// With `crlf`, every line break becomes "\r\n"; without, the text is unchanged.
std::string apply_line_ending(std::string_view text, bool crlf);

// Replaces the front matter's first `updated:` date by `today` ("YYYY-MM-DD")
// and returns the old date; nothing when there is no such date or it is today.
std::optional<std::string> bump_updated_date(std::string& text, std::string_view today);

// Inserts `block` at `offset` with one blank line around it (only line breaks
// when `tight`); the caret is where the block starts.
TextEdit insert_block(std::string_view text, std::size_t offset, std::string_view block, bool tight,
                      bool crlf);

// Replaces [start, end) with `first` followed by `second`; an empty `first`
// deletes the range and tidies the blank lines around it.
std::string splice_block(std::string_view text, std::size_t start, std::size_t end,
                         std::string_view first, std::string_view second);

// Puts the edited text of `edit` back into `source`.
TextEdit apply_block_edit(std::string_view source, const ActiveEdit& edit, std::string_view edited,
                          bool crlf);

}  // namespace vesk
