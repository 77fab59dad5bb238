/*
 * Turns parser events into the text that the golden tests compare. Parsed runs the parser to its
 * end and keeps the events; dump passes each one to describe, which writes the byte range and the
 * kind, and for a Start adds what tag_detail picks out of the event. The wording is part of the
 * tests' expected strings, so a change here means changing the goldens too.
 */
#include "markdown/event_dump.hpp"

namespace md::test {

// `parser` is declared before `events`, so it is ready when the loop drains it. `text` comes in as
// a view: the caller keeps its bytes alive while the events are in use.
Parsed::Parsed(std::string_view text, Options options) : parser(text, options) {
  while (auto e = parser.next()) events.push_back(*e);
}

// The cross-check compares the block names here with those in its own table, so the two spellings
// must stay alike.
const char* tag_name(Tag t) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a Tag is added.
  switch (t) {
    case Tag::Paragraph: return "Paragraph";
    case Tag::Heading: return "Heading";
    case Tag::BlockQuote: return "BlockQuote";
    case Tag::CodeBlock: return "CodeBlock";
    case Tag::HtmlBlock: return "HtmlBlock";
    case Tag::List: return "List";
    case Tag::Item: return "Item";
    case Tag::FootnoteDefinition: return "FootnoteDefinition";
    case Tag::Table: return "Table";
    case Tag::TableHead: return "TableHead";
    case Tag::TableRow: return "TableRow";
    case Tag::TableCell: return "TableCell";
    case Tag::Emphasis: return "Emphasis";
    case Tag::Strong: return "Strong";
    case Tag::Strikethrough: return "Strikethrough";
    case Tag::Link: return "Link";
    case Tag::Image: return "Image";
    case Tag::MetadataBlock: return "MetadataBlock";
  }
  return "?";
}

namespace {

const char* link_type_name(LinkType t) {
  switch (t) {
    case LinkType::Inline: return "inline";
    case LinkType::Reference: return "reference";
    case LinkType::Collapsed: return "collapsed";
    case LinkType::Shortcut: return "shortcut";
    case LinkType::Autolink: return "autolink";
    case LinkType::Email: return "email";
    case LinkType::Wikilink: return "wikilink";
  }
  return "?";
}

// Line endings and tabs are escaped so that an event stays on one line. Quotes and backslashes
// pass through unchanged, so the result is for comparing, not for reading back.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

std::string tag_detail(const Event& e) {
  std::string s = tag_name(e.tag);
  switch (e.tag) {
    case Tag::Heading: s += " " + std::to_string(e.level); break;
    case Tag::CodeBlock:
      // A fenced block shows its info string even when empty, as in: fenced "". That keeps it
      // distinct from an indented one.
      s += e.code_kind == CodeBlockKind::Fenced ? " fenced " + quoted(e.text) : " indented";
      break;
    case Tag::List:
      // A bullet list stays plain "List"; an ordered one shows its first number, as in "List 1".
      if (e.ordered) s += " " + std::to_string(e.start_number);
      break;
    case Tag::FootnoteDefinition: s += " " + quoted(e.text); break;
    case Tag::Table:
      s += " ";
      // One letter per column: the delimiter row |:-:|---| gives "C-".
      for (Alignment a : e.alignments)
        s += a == Alignment::Left ? 'L' : a == Alignment::Center ? 'C' : a == Alignment::Right ? 'R' : '-';
      break;
    case Tag::Link:
    case Tag::Image:
      // A "|" right after the type marks a wikilink with its own label: [[Note|x]] gives wikilink|
      // "Note".
      s += std::string(" ") + link_type_name(e.link_type) + (e.wikilink_labelled ? "|" : "") + " " + quoted(e.dest);
      if (!e.title.empty()) s += " " + quoted(e.title);
      break;
    default: break;
  }
  return s;
}

}  // namespace

std::string describe(const Event& e) {
  std::string s = std::to_string(e.range.start) + ".." + std::to_string(e.range.end) + " ";
  switch (e.kind) {
    case EventKind::Start: return s + "Start(" + tag_detail(e) + ")";
    // Only the tag is named; the details stand on the matching Start, which has the same range.
    case EventKind::End: return s + "End(" + tag_name(e.tag) + ")";
    case EventKind::Text: return s + "Text(" + quoted(e.text) + ")";
    case EventKind::Code: return s + "Code(" + quoted(e.text) + ")";
    case EventKind::Html: return s + "Html(" + quoted(e.text) + ")";
    case EventKind::InlineHtml: return s + "InlineHtml(" + quoted(e.text) + ")";
    case EventKind::FootnoteReference: return s + "FootnoteReference(" + quoted(e.text) + ")";
    case EventKind::SoftBreak: return s + "SoftBreak";
    case EventKind::HardBreak: return s + "HardBreak";
    case EventKind::Rule: return s + "Rule";
    case EventKind::TaskListMarker: return s + (e.checked ? "TaskListMarker(x)" : "TaskListMarker( )");
  }
  return s;
}

std::string dump(std::string_view text, Options options) {
  std::string out;
  Parsed parsed(text, options);
  for (const Event& e : parsed.events) out += describe(e) + "\n";
  return out;
}

}  // namespace md::test
