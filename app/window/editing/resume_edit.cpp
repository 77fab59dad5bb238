/*
 * Reopens an ended edit in the replaced source, in the same form: whole note, whole file, new
 * block or existing block.
 */
#include "app/window/editing/resume_edit.hpp"

#include <cstdint>
#include <string_view>

#include "app/view/vesk_view.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/edit_keys.hpp"

namespace vesk {

void resume_edit(WindowState& w, const EndedEdit& ended, std::size_t splice, bool trivial,
                 const std::string& edited) {
  const auto& blocks = w.doc.rendered.blocks;
  if (ended.edit.whole_note) {
    edit_note_source(w);
  } else if (ended.edit.whole_file) {
    edit_document(w, CaretPlacement::at_byte(ended.caret));
  } else if (blocks.empty()) {
    insert_block_below(w);
  } else if (trivial) {
    std::size_t block = 0;
    // Takes the last block that ends by `splice`: with ends 10, 25 and 40 and a splice at 30,
    // block 1.
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].source_end <= splice) block = i;
    select_block(w.view, block);
    insert_block_below(w);
  } else {
    const std::string_view source = w.doc.source;
    std::size_t position = splice, best = SIZE_MAX;
    // The text may occur more than once, so the match nearest `splice` wins, the earlier on a tie.
    // Empty text skips the search.
    for (std::size_t at = source.find(edited); at != std::string_view::npos && !edited.empty();
         at = source.find(edited, at + 1)) {
      const std::size_t distance = at > splice ? at - splice : splice - at;
      if (distance < best) {
        best = distance;
        position = at;
      }
    }
    std::size_t block = blocks.size() - 1;
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].source_end > position) {
        block = i;
        break;
      }
    select_block(w.view, block);
    const std::size_t start = blocks[block].source_start;
    // The caret counts from the edited text: position 120, block start 100 and caret 5 give byte
    // 25.
    edit_block(w, block, CaretPlacement::at_byte((position > start ? position - start : 0) + ended.caret));
  }
}

}  // namespace vesk
