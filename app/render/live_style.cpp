/*
 * Works out which tags to put on Markdown source, leaving the text itself as typed. A context from
 * make_style_context carries the text and its place in the buffer; source_style_runs walks the
 * parser's events over it and calls a helper for each construct. The helpers work in byte offsets
 * of the text and add runs through apply_tag_bytes, which turns them into buffer character
 * offsets. When the events are done, comments are added, crowded lines are limited and the runs
 * leave the context.
 */
#include "app/render/live_style.hpp"

#include <algorithm>
#include <string>

#include "app/edit/list_marker.hpp"
#include "app/highlight/highlight.hpp"
#include "app/highlight/language.hpp"
#include "app/render/callout.hpp"
#include "app/render/comments.hpp"
#include "app/render/inline_scan.hpp"
#include "core/unicode.hpp"
#include "markdown/parser.hpp"

namespace vesk {

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Levels from 3 down share "h3". A heading that starts with '#' has its marks made faint;
// otherwise the line under the title is the mark.
void style_heading(const StyleContext& ctx, const md::Event& ev) {
  const std::size_t s = ev.range.start, e = ev.range.end;
  apply_tag_bytes(ctx, ev.level == 1 ? "h1" : ev.level == 2 ? "h2" : "h3", s, e);
  const std::string_view t = ctx.text;
  if (s < e && t[s] == '#') {
    std::size_t i = s;
    while (i < e && t[i] == '#') ++i;
    while (i < e && is_blank_char(t[i])) ++i;
    apply_tag_bytes(ctx, "faint", s, i);
    return;
  }
  // The trailing line break must go first, or rfind would stop at it. For "Title\n===\n" it finds
  // byte 5, and the faint run starts at byte 6.
  std::string_view range = trim_end(t.substr(s, e - s));
  const std::size_t nl = range.rfind('\n');
  if (nl != std::string_view::npos) apply_tag_bytes(ctx, "faint", s + nl + 1, e);
}

void style_quote(const StyleContext& ctx, std::size_t s, std::size_t e) {
  const std::string_view t = ctx.text;
  for (std::size_t line = s; line < e;) {
    // Nested markers such as "> > " are taken in one go. A continuation line without '>' gives at
    // most its leading spaces, or an empty run that is dropped.
    std::size_t i = line;
    while (i < e && (t[i] == '>' || t[i] == ' ')) ++i;
    apply_tag_bytes(ctx, "faint", line, i);
    const std::size_t nl = t.find('\n', line);
    if (nl == std::string_view::npos || nl >= e) break;
    line = nl + 1;
  }
  const auto header = parse_callout_header(t.substr(s, e - s));
  if (!header) return;
  const std::string_view line = t.substr(s, std::min(header->header_length, e - s));
  const std::size_t open = line.find("[!");
  if (open == std::string_view::npos) return;
  const std::size_t close = line.find(']', open);
  if (close == std::string_view::npos) return;
  std::size_t after = close + 1;
  // The fold sign belongs to the marker. In "> [!note]- Title" the marker is bytes 2 to 10 and the
  // title run is 10 to 16, with its leading space.
  if (after < line.size() && (line[after] == '+' || line[after] == '-')) ++after;
  apply_tag_bytes(ctx, "faint", s + open, s + after);
  const std::size_t trimmed = trim_end(line).size();
  if (trimmed > after) {
    apply_tag_bytes(ctx, "callout_title", s + after, s + trimmed);
    apply_tag_bytes(ctx, "c_" + std::string(callout_colour_name(header->type)), s + after, s + trimmed);
  }
}

void style_item(const StyleContext& ctx, std::size_t s, std::size_t e) {
  const std::string_view t = ctx.text;
  while (s < e && is_blank_char(t[s])) ++s;
  const std::string_view rest = t.substr(s, e - s);
  const std::size_t marker = list_marker_length(rest);
  if (marker == 0) return;
  // A marker that fills the whole item is made faint alone; otherwise a blank must follow it, and
  // the blanks join the faint run.
  if (rest.size() == marker) {
    apply_tag_bytes(ctx, "faint", s, e);
  } else if (is_blank_char(rest[marker])) {
    std::size_t i = marker;
    while (i < rest.size() && is_blank_char(rest[i])) ++i;
    apply_tag_bytes(ctx, "faint", s, s + i);
  }
}

void style_paired(const StyleContext& ctx, std::string_view tag, std::size_t s, std::size_t e, std::size_t k) {
  apply_tag_bytes(ctx, tag, s, e);
  // Without this check the two ends of a short range would overlap, or `e - k` could fall before
  // `s`.
  if (e - s >= 2 * k) {
    apply_tag_bytes(ctx, "faint", s, s + k);
    apply_tag_bytes(ctx, "faint", e - k, e);
  }
}

std::size_t repeat_count(std::string_view t, std::size_t s, std::size_t e, char c, std::size_t most) {
  std::size_t k = 0;
  while (k < most && s + k < e && t[s + k] == c) ++k;
  return k;
}

void style_link(const StyleContext& ctx, const md::Event& ev) {
  const std::size_t s = ev.range.start, e = ev.range.end;
  const std::string_view range = ctx.text.substr(s, e - s);
  switch (ev.link_type) {
    case md::LinkType::Inline:
    case md::LinkType::Reference:
    case md::LinkType::Collapsed:
    case md::LinkType::Shortcut: {
      // "[a](b)" splits at 2: "[" is faint, "a" is the link and "](b)" is faint. With neither
      // separator, as in "[a]", the whole range is the link.
      std::size_t i = range.find("](");
      if (i == std::string_view::npos) i = range.find("][");
      if (i == std::string_view::npos) {
        apply_tag_bytes(ctx, "link", s, e);
        return;
      }
      apply_tag_bytes(ctx, "faint", s, s + 1);
      apply_tag_bytes(ctx, "link", s + 1, s + i);
      apply_tag_bytes(ctx, "faint", s + i, e);
      return;
    }
    case md::LinkType::Wikilink:
      apply_tag_bytes(ctx, "wikilink", s, e);
      // Both ends are clamped, so a range shorter than the two brackets is not overrun.
      apply_tag_bytes(ctx, "faint", s, std::min(s + 2, e));
      apply_tag_bytes(ctx, "faint", e >= s + 2 ? e - 2 : s, e);
      return;
    default:
      apply_tag_bytes(ctx, "link", s, e);
  }
}

// "==" pairs and #tags in one text event; a pair never spans two events. A
// link's text holds no #tag.
void style_text(const StyleContext& ctx, std::size_t s, std::size_t e, bool in_link) {
  // The view is cut at `e` but still starts at 0, so a mark beyond the event is not seen and
  // positions stay offsets into the region.
  const std::string_view t = ctx.text.substr(0, e);
  for (std::size_t pos = s; pos < e;) {
    const auto open = find_highlight_marks(t.substr(pos), false);
    if (!open) break;
    const std::size_t o = pos + *open;
    // Searches the same text that the opening search already checked for a partner, this time to
    // learn where it is.
    const auto close = find_highlight_marks(t.substr(o + 2), true);
    if (!close) break;
    const std::size_t c = o + 2 + *close;
    apply_tag_bytes(ctx, "hl", o, c + 2);
    apply_tag_bytes(ctx, "faint", o, o + 2);
    apply_tag_bytes(ctx, "faint", c, c + 2);
    pos = c + 2;
  }
  // A second pass from the start, so tags inside a highlight are found as well.
  for (std::size_t pos = s; pos < e && !in_link;) {
    const auto tag = find_hashtag(t.substr(pos));
    if (!tag) break;
    apply_tag_bytes(ctx, "tag", pos + tag->first, pos + tag->second);
    pos += std::max(tag->second, tag->first + 1);
  }
}

void style_code_span(const StyleContext& ctx, std::size_t s, std::size_t e) {
  apply_tag_bytes(ctx, "code", s, e);
  const std::size_t k = repeat_count(ctx.text, s, e, '`', e - s);
  apply_tag_bytes(ctx, "faint", s, s + k);
  // The closing run starts no earlier than the opening one ends. For "``a``" the runs are 0 to 2
  // and 3 to 5; a range of backticks alone gives an empty second run.
  apply_tag_bytes(ctx, "faint", std::max(e >= k ? e - k : 0, s + k), e);
}

}  // namespace

// The context keeps a view of `text` and a pointer to `tags`, so both must outlive it. The colour
// memo stays unset until the caller supplies one.
StyleContext make_style_context(GtkTextBuffer* buffer, const TagSet& tags, std::string_view text,
                                std::int32_t base) {
  StyleContext ctx{buffer, &tags, text, base, {}};
  // In ASCII text bytes and characters coincide, so the table is left empty and char_at returns
  // the byte itself.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    ctx.chars.reserve(text.size() + 1);
    std::int32_t index = 0;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t from = i;
      decode_utf8(text, i);
      // Every byte of a character maps to that character's index, and one entry past the end
      // serves ranges that end with the text: "é=" gives 0, 0, 1, 2.
      for (std::size_t j = from; j < i; ++j) ctx.chars.push_back(index);
      ++index;
    }
    ctx.chars.push_back(index);
  }
  return ctx;
}

void apply_tag_bytes(const StyleContext& ctx, std::string_view tag, std::size_t start, std::size_t end) {
  // Empty and reversed ranges are dropped here, so callers need not check theirs.
  if (start >= end) return;
  ctx.runs.push_back({lookup_tag(*ctx.tags, tag), ctx.base + ctx.char_at(start), ctx.base + ctx.char_at(end)});
}

// Splits the block into opening line, code and closing line, and colours the code alone. In
// "```c\nx;\n```\n" the code is bytes 5 to 8 and the closing fence 8 to 11.
void style_fenced_source(const StyleContext& ctx, std::size_t s, std::size_t e,
                         std::optional<std::string_view> language) {
  const std::string_view t = ctx.text;
  apply_tag_bytes(ctx, "edit_mono", s, e);
  const std::size_t nl = t.substr(0, e).find('\n', s);
  const std::size_t c0 = nl == std::string_view::npos ? e : nl + 1;
  apply_tag_bytes(ctx, "faint", s, c0);
  std::size_t te = e;
  while (te > s && (t[te - 1] == '\r' || t[te - 1] == '\n')) --te;
  const std::size_t last_nl = te > s ? t.substr(s, te - s).rfind('\n') : std::string_view::npos;
  const std::size_t ls = last_nl == std::string_view::npos ? s : s + last_nl + 1;
  std::size_t c1 = e;
  const std::string_view last = trim_start(t.substr(ls, te - ls));
  // `ls >= c0` keeps the opening fence from being taken for the closing one while a block has just
  // one line. "---" closes front matter, which also comes through here.
  if (ls >= c0 && last.size() >= 3 &&
      (last.starts_with("```") || last.starts_with("~~~") || last.starts_with("---"))) {
    apply_tag_bytes(ctx, "faint", ls, te);
    c1 = ls;
  }
  if (!language || c0 >= c1) return;
  const std::string_view body = t.substr(c0, c1 - c0);
  // Owns the fresh spans when there is no memo, so that the reference below stays valid through
  // the loop.
  std::vector<HighlightSpan> found;
  const std::vector<HighlightSpan>& spans =
      ctx.colours ? ctx.colours->spans(*language, body) : (found = highlight_code(*language, body));
  // Span offsets count from the start of the code, so `c0` brings them back to the region.
  for (const HighlightSpan& span : spans) {
    const std::string name = "syn:" + std::string(HIGHLIGHT_NAMES[span.highlight]);
    apply_tag_bytes(ctx, name, c0 + span.start, c0 + span.end);
  }
}

// Looks in this round's results, then the previous round's, and highlights only when both miss.
// The returned reference lasts until next_round, since adding entries to an unordered_map does not
// move its elements.
const std::vector<HighlightSpan>& CodeColourMemo::spans(std::string_view language, std::string_view code) {
  std::string key;
  key.reserve(language.size() + 1 + code.size());
  // The NUL keeps language and code apart: "c" with "ab" and "ca" with "b" would otherwise share a
  // key.
  key.append(language).push_back('\0');
  key.append(code);
  if (const auto now = now_.find(key); now != now_.end()) return now->second;
  std::vector<HighlightSpan> spans;
  // Moving empties the older entry, but `now_` is asked first, so that entry is not read again.
  if (const auto earlier = earlier_.find(key); earlier != earlier_.end())
    spans = std::move(earlier->second);
  else
    spans = highlight_code(language, code);
  return now_.emplace(std::move(key), std::move(spans)).first->second;
}

void CodeColourMemo::next_round() {
  earlier_ = std::move(now_);
  // A moved-from map has no specified content, so it is cleared before it is filled again.
  now_.clear();
}

std::vector<TagRun> source_style_runs(const StyleContext& ctx) {
  const std::string_view t = ctx.text;
  md::Parser parser(t);
  // Text inside code and front matter skips style_text; otherwise a line such as "#include" would
  // be styled as a tag.
  bool in_code = false;
  // A count, not a flag, because an image may stand inside a link: the image's end must not end
  // the link as well.
  int links = 0;  // open links and images
  while (auto ev = parser.next()) {
    const std::size_t s = ev->range.start, e = ev->range.end;
    switch (ev->kind) {
      case md::EventKind::Start:
        switch (ev->tag) {
          case md::Tag::Heading: style_heading(ctx, *ev); break;
          case md::Tag::BlockQuote: style_quote(ctx, s, e); break;
          case md::Tag::CodeBlock:
            if (ev->code_kind == md::CodeBlockKind::Fenced)
              style_fenced_source(ctx, s, e, language_for_fence(ev->text));
            else
              apply_tag_bytes(ctx, "edit_mono", s, e);
            in_code = true;
            break;
          case md::Tag::Item: style_item(ctx, s, e); break;
          case md::Tag::FootnoteDefinition: {
            // For "[^1]: text" this covers the five bytes of "[^1]:".
            const std::size_t at = t.substr(s, e - s).find("]:");
            if (at != std::string_view::npos) apply_tag_bytes(ctx, "faint", s, s + at + 2);
            break;
          }
          case md::Tag::Table: {
            apply_tag_bytes(ctx, "edit_mono", s, e);
            const std::size_t nl = t.substr(0, e).find('\n', s);
            if (nl == std::string_view::npos) break;
            // The second line of a table is its delimiter row; when no line break follows it, it
            // runs to the table's end.
            const std::size_t nl2 = t.substr(0, e).find('\n', nl + 1);
            apply_tag_bytes(ctx, "faint", nl + 1, nl2 == std::string_view::npos ? e : nl2);
            break;
          }
          case md::Tag::Emphasis: style_paired(ctx, "em", s, e, 1); break;
          case md::Tag::Strong: style_paired(ctx, "strong", s, e, std::max<std::size_t>(1, repeat_count(t, s, e, t[s], 2))); break;
          // One or two tildes may open a strikethrough, so they are counted: "~a~" gives 1 and
          // "~~a~~" gives 2.
          case md::Tag::Strikethrough: style_paired(ctx, "strike", s, e, std::max<std::size_t>(1, repeat_count(t, s, e, '~', 2))); break;
          case md::Tag::Link:
            style_link(ctx, *ev);
            ++links;
            break;
          case md::Tag::Image:
            apply_tag_bytes(ctx, "faint", s, e);
            ++links;
            break;
          case md::Tag::MetadataBlock:
            // Front matter is laid out like a fenced block, with "---" lines as its fences.
            style_fenced_source(ctx, s, e, "yaml");
            in_code = true;
            break;
          case md::Tag::HtmlBlock: apply_tag_bytes(ctx, "faint", s, e); break;
          default: break;
        }
        break;
      case md::EventKind::End:
        if (ev->tag == md::Tag::CodeBlock || ev->tag == md::Tag::MetadataBlock) in_code = false;
        if ((ev->tag == md::Tag::Link || ev->tag == md::Tag::Image) && links > 0) --links;
        break;
      case md::EventKind::Text:
        if (!in_code) style_text(ctx, s, e, links > 0);
        break;
      case md::EventKind::Code: style_code_span(ctx, s, e); break;
      case md::EventKind::Html:
      case md::EventKind::InlineHtml:
      case md::EventKind::FootnoteReference:
      case md::EventKind::Rule:
      case md::EventKind::TaskListMarker:
        apply_tag_bytes(ctx, "faint", s, e);
        break;
      default: break;
    }
  }
  // The parser above read the text with its comments still in it, so its offsets and those of the
  // cuts both refer to `t` and need no mapping.
  const StrippedText stripped = strip_comments(t);
  for (const CommentCut& cut : stripped.cuts()) apply_tag_bytes(ctx, "faint", cut.start, cut.end);
  // Runs after the comments are added, so that they count towards a line's limit too.
  limit_runs_per_line(ctx.runs, ctx.text, ctx.base);
  std::vector<TagRun> runs = std::move(ctx.runs);
  // Leaves the context with no runs, so using it again does not return the old ones.
  ctx.runs.clear();
  return runs;
}

void style_source(const StyleContext& ctx) { retag(ctx.buffer, {}, source_style_runs(ctx)); }

}  // namespace vesk
