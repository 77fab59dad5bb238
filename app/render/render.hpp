// app/render: Markdown into a text buffer: blocks, inlines, lists, tables,
// callouts, comments, front matter, and the live styling of edited source.
// May use app/highlight, app/style and below.
//
// Rendering a note: Markdown text becomes formatted text in a GTK buffer,
// and a RenderedDoc that maps the buffer back to the note's bytes.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/render/rendered_doc.hpp"
#include "app/style/tags.hpp"

namespace vesk {

// Appends the rendering of `note` to `buffer`, a new buffer on the tag set's
// table. Never fails: any text renders. Clears the `used` flag of every
// TableTag first, and may add TableTags for new table layouts.
RenderedDoc render_markdown(GtkTextBuffer* buffer, TagSet& tags, std::string_view note);

// What rendering a note needs that takes long on a long note and no GTK:
// the note without its comments, the structure of its blocks and its word
// count. Made on any thread; `note` must outlive it and the render it goes to.
class PreparedNote {
 public:
  explicit PreparedNote(std::string_view note);
  ~PreparedNote();
  PreparedNote(PreparedNote&&) noexcept;
  PreparedNote& operator=(PreparedNote&&) noexcept;

 private:
  friend class NoteRender;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The same a piece at a time, so that a long note goes in between other
// work: each step appends what it rendered, and the pieces join into what
// render_markdown gives. `note` must outlive the render.
class NoteRender {
 public:
  NoteRender(GtkTextBuffer* buffer, TagSet& tags, std::string_view note);
  // The same from the note prepared already.
  NoteRender(GtkTextBuffer* buffer, TagSet& tags, PreparedNote prepared);
  ~NoteRender();
  NoteRender(const NoteRender&) = delete;
  NoteRender& operator=(const NoteRender&) = delete;

  // Renders until the monotonic clock passes `deadline` (µs) or the note
  // ends; true once it has ended. INT64_MAX renders the rest at once.
  bool step(std::int64_t deadline);
  // The rendered document, once step() has answered true.
  RenderedDoc finish();
  // What is rendered so far: the note's word count, and the links in order
  // with their buffer places final (a step's text is in the buffer with its
  // tags). Source offsets are mapped back only by finish().
  const RenderedDoc& so_far() const;
  // How many of so_far()'s decorations are final: a callout still open
  // has its box's end to come.
  std::size_t decorations_settled() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Applies "box_bottom" from `offset` to the end of its line (the line break
// excluded): the title line of a folded callout ends its visible box.
void mark_box_bottom(GtkTextBuffer* buffer, const TagSet& tags, int32_t offset);

}  // namespace vesk
