// Rendering a note: Markdown text becomes formatted text in a GTK buffer,
// and a RenderedDoc that maps the buffer back to the note's bytes.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "app/render/rendered_doc.hpp"
#include "app/tags.hpp"

namespace vesk {

// Appends the rendering of `note` to `buffer`, a new buffer on the tag set's
// table. Never fails: any text renders. Clears the `used` flag of every
// TableTag first, and may add TableTags for new table layouts.
RenderedDoc render_markdown(GtkTextBuffer* buffer, TagSet& tags, std::string_view note);

}  // namespace vesk
