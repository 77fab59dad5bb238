// Showing a callout fold's state in the buffer.
#pragma once

#include <gtk/gtk.h>

#include "app/render/rendered_doc.hpp"
#include "app/style/tags.hpp"

namespace vesk {

// Open: the body shows and the marker is "▾"; folded: the body is hidden,
// the title line closes the box, and the marker is "▸".
void apply_fold(GtkTextBuffer* buffer, const TagSet& tags, const Fold& fold);

}  // namespace vesk
