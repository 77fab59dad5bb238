// Inline content: text with highlights and #tags, inline code, links, embeds
// and media, footnote references and raw HTML.
#include <algorithm>
#include <array>
#include <optional>

#include "app/render/inline_scan.hpp"
#include "app/render/render_state.hpp"
#include "core/unicode.hpp"

namespace vesk {
namespace {

constexpr std::string_view NARROW_SPACE = "\u202f";

}  // namespace

bool is_media(const LinkTarget& target) {
  const LinkTarget::Note* note = target.note();
  if (!note) return true;
  static constexpr std::array<std::string_view, 10> extensions = {
      ".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".pdf", ".mp4", ".mp3", ".webm"};
  std::string name = to_lower(note->name);
  for (std::string_view ext : extensions) {
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

// Drops HTML comments, which may span several events.
std::string without_html_comments(RenderState& st, std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    if (st.in_html_comment) {
      size_t close = text.find("-->");
      if (close == std::string_view::npos) return kept;
      st.in_html_comment = false;
      text.remove_prefix(close + 3);
    } else {
      size_t open = text.find("<!--");
      if (open == std::string_view::npos) {
        kept.append(text);
        return kept;
      }
      kept.append(text.substr(0, open));
      st.in_html_comment = true;
      text.remove_prefix(open + 4);
    }
  }
  return kept;
}

void insert_plain(RenderState& st, std::string_view text, bool highlighted) {
  if (highlighted) {
    insert_styled(st, text, {"hl"});
  } else {
    insert_styled(st, text, {});
  }
}

// Pango lays a line out in time that grows with the square of its styled
// runs, so a paragraph of thousands of links would hold the window for
// seconds: once its line is crowded, it goes on in a new line at the next
// space, as if the note had a line break there. A hard-wrapped paragraph
// breaks at its own line breaks instead, unless one of its lines is crowded.
// `source`: the source byte of the text's first character, when the text is
// the note's own bytes.
void insert_text(RenderState& st, std::string_view text, bool highlighted, std::optional<uint64_t> source) {
  const std::size_t runs = st.hard_wrapped ? 2 * MAX_RUNS_PER_LINE : MAX_RUNS_PER_LINE;
  for (;;) {
    std::size_t space = std::string_view::npos;
    if (crowded_line(st, runs)) {
      space = text.find(' ');
    } else if (!st.hard_wrapped && st.items.empty() && !st.heading) {
      // A byte is at most a character: past `room` bytes the line is long.
      const int32_t room = MAX_CHARS_PER_LINE - (st.cursor - st.last_break);
      if (static_cast<int64_t>(text.size()) > room) space = text.find(' ', std::max<int32_t>(room, 0));
    }
    if (space == std::string_view::npos) break;
    insert_plain(st, text.substr(0, space), highlighted);
    // The new line stands for the note's space.
    if (source) anchor_source(st, *source + space);
    insert_styled(st, "\n", {"space_break"});
    if (source) {
      anchor_source(st, *source + space + 1);
      *source += space + 1;
    }
    text.remove_prefix(space + 1);
  }
  insert_plain(st, text, highlighted);
}

}  // namespace

LinkTarget link_target_of(const md::Event& e) {
  if (e.link_type == md::LinkType::Wikilink) return parse_link_target(LinkKind::Wikilink, e.dest);
  if (e.link_type == md::LinkType::Email && e.dest.find(':') == std::string_view::npos) {
    // An e-mail autolink names an address, never a note.
    return parse_link_target(LinkKind::Other, concat({"mailto:", e.dest}));
  }
  return parse_link_target(LinkKind::Other, e.dest);
}

void render_text(RenderState& st, const md::Event& e) {
  if (skipped_by_callout(st, e)) return;
  insert_list_marker(st);
  anchor_source(st, e.range.start);
  const bool verbatim = verbatim_text(e);
  for (const InlinePiece& p : split_inline_text(e.text, st.in_highlight)) {
    switch (p.kind) {
      case InlinePiece::Kind::Mark: insert_styled(st, NARROW_SPACE, {"hl", "pad"}); break;
      case InlinePiece::Kind::Tag:
        // A '#' in a link's text belongs to what the link shows ("[[#Heading]]").
        if (st.pending_link) {
          insert_text(st, p.text, p.highlighted,
                      verbatim ? std::optional<uint64_t>(e.range.start + (p.text.data() - e.text.data())) : std::nullopt);
        } else if (p.highlighted) {
          insert_styled(st, p.text, {"tag", "hl"});
        } else {
          insert_styled(st, p.text, {"tag"});
        }
        break;
      case InlinePiece::Kind::Text:
        insert_text(st, p.text, p.highlighted,
                    verbatim ? std::optional<uint64_t>(e.range.start + (p.text.data() - e.text.data())) : std::nullopt);
        break;
    }
  }
}

void render_code(RenderState& st, const md::Event& e) {
  if (skipped_by_callout(st, e)) return;
  insert_list_marker(st);
  insert_styled(st, NARROW_SPACE, {"code", "pad"});
  anchor_source(st, code_span_content(st.source, e));
  insert_styled(st, e.text, {"code"});
  insert_styled(st, NARROW_SPACE, {"code", "pad"});
}

void render_html(RenderState& st, const md::Event& e) {
  if (skipped_by_callout(st, e)) return;
  const bool in_comment = st.in_html_comment;
  std::string kept = without_html_comments(st, e.text);
  // HTML shown as written: each shown line's first character is the source's.
  const bool verbatim = !in_comment && kept.size() == e.text.size() && verbatim_text(e);
  auto insert_shown = [&](std::string_view shown) {
    if (verbatim && !shown.empty()) anchor_source(st, e.range.start + (shown.data() - kept.data()));
    insert_styled(st, shown, {"faint"});
  };
  if (e.kind != md::EventKind::Html) {
    insert_shown(trim(kept));
    return;
  }
  // The lines of an HTML block stay on one line, each trimmed and set apart
  // by a space, so that words on two lines never run together.
  std::string_view rest = kept;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = trim(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.empty()) continue;
    if (st.html_block_shown) insert_styled(st, " ", {"faint"});
    insert_shown(line);
    st.html_block_shown = true;
  }
}

void render_link_start(RenderState& st, const md::Event& e) {
  // A link on a callout's header line went with the header's text.
  if (skipped_by_callout(st, e)) return;
  insert_list_marker(st);
  LinkTarget target = link_target_of(e);
  push_tag(st, target.url() ? "link" : "wikilink");
  st.pending_link = std::make_pair(st.cursor, std::move(target));
}

void render_link_end(RenderState& st) {
  if (st.pending_link) {
    auto [start, target] = std::move(*st.pending_link);
    st.pending_link.reset();
    st.doc.links.push_back(Link{std::move(target), start, st.cursor});
  }
  remove_tag(st, "wikilink");
  remove_tag(st, "link");
}

void render_image_start(RenderState& st, const md::Event& e) {
  if (skipped_by_callout(st, e)) {
    // Keeps the alternative text of a header-line image out of the body.
    push_tag(st, "hidden");
    return;
  }
  insert_list_marker(st);
  LinkTarget target = link_target_of(e);
  if (is_media(target)) {
    const int32_t at = st.cursor;
    insert_styled(st, concat({"\u25a3 ", e.dest}), {"faint"});
    const std::string_view written = st.source.substr(e.range.start, e.range.end - e.range.start);
    if (const std::size_t dest = written.find(e.dest); dest != std::string_view::npos && !e.dest.empty())
      anchor_source_at(st, at + 2, e.range.start + dest);
    push_tag(st, "hidden");
    return;
  }
  insert_styled(st, "\u21b3 ", {"faint"});
  push_tag(st, "wikilink");
  st.pending_link = std::make_pair(st.cursor, std::move(target));
}

void render_image_end(RenderState& st) {
  if (st.pending_link) {
    auto [start, target] = std::move(*st.pending_link);
    st.pending_link.reset();
    st.doc.links.push_back(Link{std::move(target), start, st.cursor});
  }
  remove_tag(st, "wikilink");
  remove_tag(st, "hidden");
}

void render_footnote_reference(RenderState& st, const md::Event& e) {
  if (skipped_by_callout(st, e)) return;
  anchor_source(st, e.range.start);
  insert_styled(st, concat({"[", e.text, "]"}), {"faint"});
}

}  // namespace vesk
