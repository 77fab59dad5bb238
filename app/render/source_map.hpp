// Where a click on rendered text puts the caret in the note's source.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/render/rendered_doc.hpp"

namespace vesk {

// The caret for a click on buffer character `click` of block `block` of a
// rendering of `note` in `buffer`: a byte offset into the block's edit text
// (its source without the trailing line breaks, "\r\n" as "\n"). The walk
// over the rendered text starts at the last character before the click whose
// source byte the renderer noted; 0 when the index is past the blocks.
// `block_start`: where the block starts in the buffer now, when text before
// it has moved it since it was rendered.
std::size_t click_source_offset(GtkTextBuffer* buffer, const RenderedDoc& doc, std::string_view note,
                                std::size_t block, std::int32_t click, std::optional<std::int32_t> block_start = {});

}  // namespace vesk
