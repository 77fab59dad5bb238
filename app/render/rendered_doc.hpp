// What rendering a note leaves behind besides the buffer text: the blocks that
// map buffer ranges back to the note's bytes, and the records the view paints
// and the window acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/links.hpp"

namespace vesk {

// One unit of the block cursor and of in-place editing.
struct Block {
  std::optional<std::size_t> fold;  // index into RenderedDoc::folds, top-level callouts only
  uint64_t source_start = 0;        // bytes of the full note text, comments included
  uint64_t source_end = 0;          // exclusive
  int32_t subtree_buffer_end = 0;   // with nested list items, inclusive
  uint64_t subtree_source_end = 0;  // with nested list items, exclusive
  int32_t buffer_start = 0;         // buffer characters
  // Inclusive: normally the block's last line break. A block that rendered
  // nothing (an empty code block or item) has buffer_start - 1 here, -1 at the
  // buffer's start, so that no offset query finds it; GTK reads offset -1 as
  // the buffer's end, so such a block needs no end mark.
  int32_t buffer_end = 0;
  uint8_t front_matter = 0;

  bool operator==(const Block&) const = default;
};

// What a decoration draws: the fence's info string of a code block, the laid-out
// pixel width of a table, or the colour name of a callout.
struct DecorationKind {
  struct CodeBlock {
    std::string info;
    bool operator==(const CodeBlock&) const = default;
  };
  struct Table {
    uint32_t width = 0;
    bool operator==(const Table&) const = default;
  };
  struct Callout {
    std::string colour;
    bool operator==(const Callout&) const = default;
  };
  std::variant<CodeBlock, Table, Callout> value;

  bool operator==(const DecorationKind&) const = default;
  const CodeBlock* code_block() const { return std::get_if<CodeBlock>(&value); }
  const Table* table() const { return std::get_if<Table>(&value); }
  const Callout* callout() const { return std::get_if<Callout>(&value); }
};

struct Decoration {
  std::vector<uint32_t> line_offsets;  // first character of each table row; empty otherwise
  DecorationKind kind;
  int32_t start = 0;
  int32_t end = 0;  // inclusive
  // Pixels right of the reading margin where the box of a code block or
  // callout after a list item's first line begins: the item's text.
  int32_t indent = 0;

  bool operator==(const Decoration&) const = default;
};

struct Link {
  LinkTarget target;
  int32_t start = 0;
  int32_t end = 0;  // exclusive

  bool operator==(const Link&) const = default;
};

struct Heading {
  std::string text;  // as rendered, hidden characters left out
  int32_t offset = 0;
  uint8_t level = 1;

  bool operator==(const Heading&) const = default;
};

struct Fold {
  int32_t title_offset = 0;
  int32_t body_start = 0;
  int32_t body_end = 0;  // exclusive
  uint8_t open = 1;

  bool operator==(const Fold&) const = default;
};

struct TaskMark {
  uint64_t source_offset = 0;  // the box's state character in the full note text
  int32_t buffer_offset = 0;   // first of the three box characters
  uint8_t ticked = 0;

  bool operator==(const TaskMark&) const = default;
};

// A rendered character whose source byte the renderer knows: the first of a
// text it took from the note (past the markers, boxes, tabs and breaks it
// drew itself), of a table cell's piece on its line, of a code line.
struct SourceAnchor {
  int32_t buffer_offset = 0;
  uint64_t source_offset = 0;  // bytes of the full note text

  bool operator==(const SourceAnchor&) const = default;
};

// One run of bytes that the comment pre-pass removed.
struct CommentCut {
  uint64_t start = 0;
  uint64_t end = 0;         // exclusive, in the full note text
  uint64_t out_offset = 0;  // where the run was in the stripped text

  bool operator==(const CommentCut&) const = default;
};

struct RenderedDoc {
  std::vector<Block> blocks;
  std::vector<Decoration> decorations;
  std::vector<Link> links;
  std::vector<Heading> headings;
  std::vector<Fold> folds;
  std::vector<TaskMark> tasks;
  std::vector<SourceAnchor> anchors;  // in increasing buffer offsets
  uint64_t word_count = 0;
};

}  // namespace vesk
