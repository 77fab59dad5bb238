// Code highlighted on threads of their own, so that a note's code blocks are
// coloured while the renderer goes on with the rest of the note.
#pragma once

#include <future>
#include <string>
#include <vector>

#include "app/highlight/highlight.hpp"

namespace vesk {

// highlight_code(language, text) on a worker thread; the future gives its
// spans. The workers live as long as the process, so that each builds a
// language's configuration once. On a single core the spans are found at
// once, on the calling thread.
std::future<std::vector<HighlightSpan>> highlight_later(std::string language, std::string text);

}  // namespace vesk
