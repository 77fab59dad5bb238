// Code highlighted on a thread of its own, so that a note's code blocks are
// coloured while the renderer goes on with the rest of the note.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/highlight/highlight.hpp"

namespace vesk {

// Code blocks highlighted in order, as they are added, on a worker thread
// that lives as long as the process (so that it builds a language's
// configuration once). A block the worker has not begun when its spans are
// taken is highlighted by the taker: nobody waits for work not yet started.
class HighlightBatch {
 public:
  using Highlighter = std::vector<HighlightSpan> (*)(std::string_view language, std::string_view text);

  // `highlight` is highlight_code but in tests. A block whose highlighting
  // throws on the worker gets no colours; the process goes on.
  explicit HighlightBatch(Highlighter highlight = highlight_code);
  ~HighlightBatch();
  HighlightBatch(const HighlightBatch&) = delete;
  HighlightBatch& operator=(const HighlightBatch&) = delete;

  // Queues `text`; answers the index to take its spans by.
  std::size_t add(std::string language, std::string text);
  // highlight_code's spans for block `i`. A block is taken once: a second
  // take is a fault of the caller and ends the process.
  std::vector<HighlightSpan> take(std::size_t i);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vesk
