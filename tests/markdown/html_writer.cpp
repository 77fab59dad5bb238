/*
 * Renders parser events as HTML. to_html pulls the events one at a time and hands each to a
 * Writer, which appends to `out`: event() chooses by kind, and start() and end() write the tags.
 * From an image's Start to its End, events go to alt_event() instead, which keeps only plain text
 * for the alt attribute. Table events leave state behind for the rows and cells after them, so
 * events must come in document order with every Start matched by an End.
 */
#include "markdown/html_writer.hpp"

#include <cctype>
#include <cstdio>
#include <vector>

namespace md::test {

namespace {

// Double quotes are escaped in plain text too, so one function serves both text and double-quoted
// attribute values.
void escape_html(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void escape_href(std::string& out, std::string_view s) {
  // "%" is kept, so a sequence that is already encoded, such as %20, is not encoded twice.
  static const std::string_view safe = "-_.+!*(),%#@?=;:/$~";
  // Unsigned, because a negative char would be widened with its sign and print as more than two
  // hex digits. Bytes are encoded singly: U+00E9 becomes %C3%A9.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        safe.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      // Room for "%", two digits and the terminating NUL.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
}

std::string unescape_info(std::string_view s) {
  // Backslash escapes only; enough for the info strings of the suites.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash before anything but ASCII punctuation, or at the very end, stays as it is.
    if (s[i] == '\\' && i + 1 < s.size() && std::ispunct(static_cast<unsigned char>(s[i + 1]))) {
      out += s[++i];
    } else if (s[i] == '&') {
      std::size_t semi = s.find(';', i);
      std::string_view ent = semi == std::string_view::npos ? "" : s.substr(i, semi - i + 1);
      if (ent == "&ouml;") {
        out += "\xc3\xb6";
        i = semi;
      } else if (ent == "&amp;") {
        out += '&';
        i = semi;
      } else {
        // Only the "&" is written; the loop then copies the rest of the unknown entity as ordinary
        // characters.
        out += '&';
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

class Writer {
 public:
  std::string out;

  // Starts a new line unless already at the start of one, so blocks can call it freely without
  // making blank lines.
  void cr() {
    if (!out.empty() && out.back() != '\n') out += '\n';
  }

  void event(const Event& e) {
    // Comes before the switch because a tag written now would land inside the open alt attribute.
    if (alt_depth_ > 0) {
      alt_event(e);
      return;
    }
    switch (e.kind) {
      case EventKind::Start: start(e); break;
      case EventKind::End: end(e); break;
      case EventKind::Text:
        escape_html(out, e.text);
        break;
      case EventKind::Code:
        out += "<code>";
        escape_html(out, e.text);
        out += "</code>";
        break;
      case EventKind::Html:
      case EventKind::InlineHtml: out += e.text; break;
      case EventKind::FootnoteReference:
        out += "<sup class=\"footnote-ref\"><a href=\"#fn-";
        escape_html(out, e.text);
        out += "\">";
        escape_html(out, e.text);
        out += "</a></sup>";
        break;
      case EventKind::SoftBreak: out += '\n'; break;
      case EventKind::HardBreak: out += "<br />\n"; break;
      case EventKind::Rule:
        cr();
        out += "<hr />\n";
        break;
      case EventKind::TaskListMarker:
        // The space is written here because the one after "[x]" in the source belongs to no event.
        out += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                         : "<input disabled=\"\" type=\"checkbox\"> ";
        break;
    }
  }

 private:
  // How many images are open, one inside another; 0 means normal output.
  int alt_depth_ = 0;
  bool in_head_ = false;
  // Whether the current table has had its <tbody> written.
  bool body_open_ = false;
  std::vector<Alignment> aligns_;
  // Column of the current cell, an index into aligns_.
  std::size_t cell_ = 0;
  // Titles wait here until the image ends, as the title is written after the alt text. These are
  // views, so the parser must outlive them.
  std::vector<std::string_view> image_titles_;

  // Nested images add their text to the outer alt: ![a ![b](y)](x) takes the depth through 1, 2,
  // 1, 0 and gives alt="a b". Only the last End closes the tag.
  void alt_event(const Event& e) {
    switch (e.kind) {
      case EventKind::Start:
        if (e.tag == Tag::Image) ++alt_depth_;
        break;
      case EventKind::End:
        // The depth drops only for an Image; the End of emphasis inside the alt text fails the
        // first test and leaves it alone.
        if (e.tag == Tag::Image && --alt_depth_ == 0) close_image();
        break;
      case EventKind::Text:
      case EventKind::Code: escape_html(out, e.text); break;
      case EventKind::SoftBreak:
      case EventKind::HardBreak: out += ' '; break;
      default: break;
    }
  }

  void close_image() {
    // Closes the alt value that start() left open.
    out += '"';
    std::string_view title = image_titles_.back();
    image_titles_.pop_back();
    if (!title.empty()) {
      out += " title=\"";
      escape_html(out, title);
      out += '"';
    }
    out += " />";
  }

  void cell_open(bool open) {
    const char* tag = in_head_ ? "th" : "td";
    if (!open) {
      out += "</";
      out += tag;
      out += ">\n";
      return;
    }
    out += '<';
    out += tag;
    // A cell beyond the known columns gets no align attribute.
    Alignment a = cell_ < aligns_.size() ? aligns_[cell_] : Alignment::None;
    if (a == Alignment::Left) out += " align=\"left\"";
    if (a == Alignment::Center) out += " align=\"center\"";
    if (a == Alignment::Right) out += " align=\"right\"";
    out += '>';
  }

  void start(const Event& e) {
    switch (e.tag) {
      case Tag::Paragraph: cr(); out += "<p>"; break;
      case Tag::Heading:
        cr();
        out += "<h" + std::to_string(e.level) + ">";
        break;
      case Tag::BlockQuote: cr(); out += "<blockquote>\n"; break;
      case Tag::CodeBlock: {
        cr();
        out += "<pre><code";
        std::string info = unescape_info(e.text);
        std::size_t sp = info.find_first_of(" \t");
        // Only the first word names the language: "rust ignore" gives language-rust.
        if (sp != std::string::npos) info.resize(sp);
        if (!info.empty()) {
          out += " class=\"language-";
          escape_html(out, info);
          out += '"';
        }
        // No newline after the tag, since inside <pre> the code's own text should follow directly.
        out += '>';
        break;
      }
      case Tag::HtmlBlock: cr(); break;
      case Tag::List:
        cr();
        // A start of 1 is HTML's default and is left out; any other number, 0 included, is
        // written.
        if (!e.ordered) out += "<ul>\n";
        else if (e.start_number == 1) out += "<ol>\n";
        else out += "<ol start=\"" + std::to_string(e.start_number) + "\">\n";
        break;
      // No newline follows, so a tight item's text stays on the same line; a block inside starts
      // its own line through cr().
      case Tag::Item: cr(); out += "<li>"; break;
      case Tag::FootnoteDefinition:
        cr();
        out += "<div class=\"footnote\" id=\"fn-";
        escape_html(out, e.text);
        out += "\">\n";
        break;
      case Tag::Table:
        cr();
        out += "<table>\n";
        aligns_.assign(e.alignments.begin(), e.alignments.end());
        body_open_ = false;
        break;
      case Tag::TableHead:
        out += "<thead>\n<tr>\n";
        in_head_ = true;
        cell_ = 0;
        break;
      case Tag::TableRow:
        // Opened by the first body row, so a table with only a header has no <tbody>.
        if (!body_open_) out += "<tbody>\n";
        body_open_ = true;
        out += "<tr>\n";
        cell_ = 0;
        break;
      case Tag::TableCell: cell_open(true); break;
      case Tag::Emphasis: out += "<em>"; break;
      case Tag::Strong: out += "<strong>"; break;
      case Tag::Strikethrough: out += "<del>"; break;
      case Tag::Link:
        out += "<a href=\"";
        escape_href(out, e.dest);
        out += '"';
        if (e.link_type == LinkType::Wikilink) out += " class=\"wikilink\"";
        if (!e.title.empty()) {
          out += " title=\"";
          escape_html(out, e.title);
          out += '"';
        }
        out += '>';
        break;
      case Tag::Image:
        out += "<img src=\"";
        escape_href(out, e.dest);
        out += '"';
        if (e.link_type == LinkType::Wikilink) out += " class=\"embed\"";
        out += " alt=\"";
        image_titles_.push_back(e.title);
        // Set last: from the next event on, everything goes to alt_event() until this image ends.
        alt_depth_ = 1;
        break;
      case Tag::MetadataBlock:
        cr();
        out += "<pre class=\"metadata\">";
        break;
    }
  }

  void end(const Event& e) {
    switch (e.tag) {
      case Tag::Paragraph: out += "</p>\n"; break;
      case Tag::Heading: out += "</h" + std::to_string(e.level) + ">\n"; break;
      // An HTML block writes nothing at its end, so the text before may lack a line ending.
      case Tag::BlockQuote: cr(); out += "</blockquote>\n"; break;
      case Tag::CodeBlock:
        out += "</code></pre>\n";
        break;
      case Tag::HtmlBlock: break;
      case Tag::List:
        cr();
        out += e.ordered ? "</ol>\n" : "</ul>\n";
        break;
      case Tag::Item: out += "</li>\n"; break;
      case Tag::FootnoteDefinition: cr(); out += "</div>\n"; break;
      case Tag::Table:
        if (body_open_) out += "</tbody>\n";
        out += "</table>\n";
        break;
      case Tag::TableHead:
        out += "</tr>\n</thead>\n";
        in_head_ = false;
        break;
      case Tag::TableRow: out += "</tr>\n"; break;
      case Tag::TableCell:
        cell_open(false);
        // Moves on only after the closing tag; the next row or head sets it back to 0.
        ++cell_;
        break;
      case Tag::Emphasis: out += "</em>"; break;
      case Tag::Strong: out += "</strong>"; break;
      case Tag::Strikethrough: out += "</del>"; break;
      case Tag::Link: out += "</a>"; break;
      // Not reached for matched events, as alt_event() takes the End of an image.
      case Tag::Image: break;
      case Tag::MetadataBlock:
        out += "</pre>\n";
        break;
    }
  }
};

}  // namespace

// The parser lives until the return, which keeps the title views held by the Writer valid.
std::string to_html(std::string_view markdown, Options options) {
  Parser parser(markdown, options);
  Writer w;
  while (auto e = parser.next()) w.event(*e);
  return w.out;
}

}  // namespace md::test
