// A CommonMark pull parser whose events carry exact byte ranges of the input.
//
// The block structure of the whole text is built first (with link reference
// and footnote definitions collected); inline events of each leaf block are
// produced when the iterator reaches it. Range conventions:
// - Paragraph, Heading, Table, Rule: first content byte through the line's "\n".
// - Item: marker through its last "\n", blank lines it took in included.
// - BlockQuote: start of its line (inside its container).
// - Fenced CodeBlock: opening fence through the closing fence, without its
//   "\n"; indented CodeBlock: after the indent.
// - TaskListMarker: "[x]"; Code: with its backticks; SoftBreak: the line
//   ending; HardBreak: the spaces (or backslash) and the line ending;
//   TableCell: between the pipes, padding kept.
// Paragraphs of tight list items produce no Paragraph events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace md {

struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Range&) const = default;
};

enum class Tag : std::uint8_t {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  FootnoteDefinition,
  Table,
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
  MetadataBlock,
};

enum class EventKind : std::uint8_t {
  Start,
  End,
  Text,
  Code,
  Html,        // a line of an HTML block
  InlineHtml,
  FootnoteReference,
  SoftBreak,
  HardBreak,
  Rule,
  TaskListMarker,
};

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class LinkType : std::uint8_t {
  Inline,
  Reference,
  Collapsed,
  Shortcut,
  Autolink,
  Email,
  Wikilink,
};

enum class CodeBlockKind : std::uint8_t { Indented, Fenced };

struct Event {
  EventKind kind = EventKind::Text;
  Tag tag = Tag::Paragraph;  // Start and End only
  Range range;
  // Text, Code, Html, InlineHtml: the content; FootnoteReference and
  // FootnoteDefinition: the label; fenced CodeBlock: the info string as written.
  std::string_view text;
  // Link and Image.
  std::string_view dest;
  std::string_view title;
  LinkType link_type = LinkType::Inline;
  bool wikilink_labelled = false;  // "[[target|label]]"
  CodeBlockKind code_kind = CodeBlockKind::Indented;
  std::uint8_t level = 0;          // Heading 1..6
  bool ordered = false;            // List
  std::uint64_t start_number = 0;  // ordered List
  bool checked = false;            // TaskListMarker
  std::span<const Alignment> alignments;  // Table
};

struct Options {
  bool tables = true;
  bool footnotes = true;
  bool strikethrough = true;
  bool tasklists = true;
  bool metadata = true;   // a "---" block at byte 0, closed by "---" or "..."
  bool wikilinks = true;  // [[Note]], [[Note|label]], ![[Embed]]
  static Options commonmark() { return {false, false, false, false, false, false}; }
};

// Views in events point into the input or into storage owned by the parser;
// both must outlive the events.
class Parser {
 public:
  explicit Parser(std::string_view text, Options options = {});
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;

  std::optional<Event> next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace md
