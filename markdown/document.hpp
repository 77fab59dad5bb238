// The block structure built by the first pass: a tree of blocks with exact
// byte ranges, the lines of every leaf block, and the collected link reference
// and footnote definitions.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "markdown/parser.hpp"

namespace md::detail {

enum class BlockType : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  FootnoteDef,
  Paragraph,
  Heading,
  Rule,
  CodeBlock,
  HtmlBlock,
  Table,
  Metadata,
};

// One line of a leaf block: content [start, end), line ending [end, eol).
// `pad` counts the columns of a tab that the container prefix split.
struct Line {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t eol = 0;
  std::uint8_t pad = 0;
};

struct Block {
  BlockType type = BlockType::Document;
  bool open = true;
  bool last_line_blank = false;
  bool tight = true;      // List
  bool ordered = false;   // List
  bool fenced = false;    // CodeBlock
  bool removed = false;   // a paragraph made only of definitions
  bool setext = false;    // Heading
  char marker = 0;        // list bullet or delimiter, fence character
  std::uint8_t level = 0; // Heading level, HTML block kind
  std::uint32_t fence_length = 0;
  std::uint32_t fence_offset = 0;
  std::uint32_t marker_offset = 0;  // Item
  std::uint32_t padding = 0;        // Item: columns from the indent to the content
  std::uint64_t start_number = 0;   // ordered List
  int parent = -1;
  int first_child = -1;
  int last_child = -1;
  int next = -1;
  int depth = 0;  // container nesting
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t line_first = 0;
  std::uint32_t line_count = 0;
  std::uint32_t start_line = 0;
  std::size_t info_start = 0;  // fence info string or footnote label
  std::size_t info_end = 0;
  std::uint32_t align_first = 0;  // Table: alignments[align_first, +columns)
  std::uint32_t columns = 0;
};

// A table that grows in chunks of fixed size: a long text's blocks are never
// copied to a larger table, and at most one chunk stands unused. Elements
// keep their place as it grows, and those no longer needed can be let go.
template <class T, std::size_t N = 4096>
class ChunkedTable {
 public:
  T& operator[](std::size_t i) { return chunks_[i / N][i % N]; }
  const T& operator[](std::size_t i) const { return chunks_[i / N][i % N]; }
  std::size_t size() const { return size_; }
  void push_back(const T& value) {
    if (size_ % N == 0) chunks_.push_back(std::make_unique<T[]>(N));
    chunks_[size_ / N][size_ % N] = value;
    ++size_;
  }
  void emplace_back() { push_back(T{}); }
  // Frees the chunks that hold only elements before `i`, but the first (the
  // document's own block lives there): they must not be read again.
  void drop_before(std::size_t i) {
    for (; (dropped_ + 1) * N <= i && dropped_ < chunks_.size(); ++dropped_) chunks_[dropped_].reset();
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
  std::size_t dropped_ = 1;  // chunks freed from the front, and the first kept
};

struct LinkDef {
  std::string dest;
  std::string title;
};

struct Document {
  std::string_view text;
  Options options;
  ChunkedTable<Block> blocks;  // [0] is the document
  std::vector<Line> lines;
  std::vector<Alignment> alignments;
  std::unordered_map<std::string, LinkDef> refs;  // by normalised label
  std::unordered_set<std::string> footnotes;      // normalised labels
};

Document parse_blocks(std::string_view text, const Options& options);

// Cells of a table row as ranges of the text: pipes excluded, padding kept.
void split_table_row(std::string_view text, const Line& line, std::vector<Range>& cells);

}  // namespace md::detail
