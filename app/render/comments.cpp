/*
 * Removes "%%" comments from text and maps offsets in the result back to the source; it also
 * counts words. Stripper goes line by line, copying fenced code unchanged and recording a
 * CommentCut for each removed stretch. CutMap turns those cuts into running totals, so an offset
 * is translated by one binary search.
 */
#include "app/render/comments.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace vesk {
namespace {

bool is_fence_line(std::string_view line) {
  std::string_view t = trim_start(line);
  return t.size() >= 3 && (t.substr(0, 3) == "```" || t.substr(0, 3) == "~~~");
}

class Stripper {
 public:
  explicit Stripper(std::string_view text) : text_(text) { out_.reserve(text.size()); }

  StrippedText run() {
    size_t pos = 0;
    while (pos < text_.size()) {
      size_t end = line_end(pos);
      // Fences are not looked for inside a comment, so commented-out fence lines are removed like
      // other text.
      if (!in_comment_ && is_fence_line(text_.substr(pos, end - pos))) {
        pos = copy_fenced(pos, end);
        if (pos == text_.size()) break;
        // The closing line goes straight to scan_line; another turn of the loop would take it for
        // an opening fence.
        end = line_end(pos);  // the closing fence line is scanned like prose
      }
      scan_line(pos, end);
      pos = end;
    }
    return StrippedText(std::move(out_), std::move(cuts_));
  }

 private:
  size_t line_end(size_t pos) const {
    size_t nl = text_.find('\n', pos);
    return nl == std::string_view::npos ? text_.size() : nl + 1;
  }

  // Copies the opening fence and the code up to the closing fence line, which
  // is scanned like any other line; returns where scanning resumes.
  size_t copy_fenced(size_t pos, size_t end) {
    out_.append(text_.substr(pos, end - pos));
    pos = end;
    while (pos < text_.size()) {
      end = line_end(pos);
      std::string_view line = text_.substr(pos, end - pos);
      if (is_fence_line(line)) return pos;
      out_.append(line);
      pos = end;
    }
    return pos;
  }

  void cut(size_t a, size_t b) {
    // Adjacent removals with no output between them become one cut. "ab%%x%%cd" is cut as 2 to 4,
    // 4 to 5 and 5 to 7, recorded as a single 2 to 7 at output offset 2.
    if (!cuts_.empty() && cuts_.back().end == a && cuts_.back().out_offset == out_.size()) {
      cuts_.back().end = b;
    } else {
      cuts_.push_back(CommentCut{a, b, out_.size()});
    }
  }

  // Code spans are tracked within one line, while an open comment carries over to the next through
  // in_comment_.
  void scan_line(size_t pos, size_t end) {
    size_t run = 0;   // backticks just seen
    size_t span = 0;  // length of the open code span's backtick run, 0: none
    size_t i = pos;
    while (i < end) {
      char c = text_[i];
      if (c == '`' && !in_comment_) {
        out_.push_back(c);
        ++run;
        ++i;
        continue;
      }
      if (run > 0) {
        // A code span closes only at a run as long as the one that opened it; runs of other
        // lengths inside it are plain content.
        if (span == run) {
          span = 0;
        } else if (span == 0) {
          span = run;
        }
        run = 0;
      }
      if (c == '%' && i + 1 < end && text_[i + 1] == '%' && span == 0) {
        cut(i, i + 2);
        i += 2;
        if (!in_comment_) {
          in_comment_ = true;
        } else {
          in_comment_ = false;
          // Drops one of the two spaces left around a comment: "a %%x%% b" becomes "a b".
          if (!out_.empty() && out_.back() == ' ' && i < end && text_[i] == ' ') {
            cut(i, i + 1);
            ++i;
          }
        }
        continue;
      }
      // Line feeds inside comments are kept, so the result has as many lines as the source.
      if (in_comment_ && c != '\n') {
        cut(i, i + 1);
      } else {
        out_.push_back(c);
      }
      ++i;
    }
  }

  std::string_view text_;
  std::string out_;
  std::vector<CommentCut> cuts_;
  bool in_comment_ = false;
};

}  // namespace

StrippedText strip_comments(std::string_view text) {
  if (text.find("%%") == std::string_view::npos) return StrippedText(text);
  return Stripper(text).run();
}

CutMap::CutMap(const std::vector<CommentCut>& cuts) {
  out_offsets_.reserve(cuts.size());
  cut_before_.reserve(cuts.size() + 1);
  // Entry k is the number of bytes removed by the first k cuts, which is why there is one more
  // entry than cuts.
  cut_before_.push_back(0);
  for (const CommentCut& c : cuts) {
    out_offsets_.push_back(c.out_offset);
    cut_before_.push_back(cut_before_.back() + (c.end - c.start));
  }
}

uint64_t CutMap::to_source(uint64_t offset, bool inclusive) const {
  // The two modes differ only at a cut. For "ab%%x%%cd", offset 2 maps to 7, after the comment,
  // when inclusive, and to 2, before it, when not. The cuts must be in text order for the search
  // to work.
  auto it = inclusive ? std::upper_bound(out_offsets_.begin(), out_offsets_.end(), offset)
                      : std::lower_bound(out_offsets_.begin(), out_offsets_.end(), offset);
  return offset + cut_before_[static_cast<size_t>(it - out_offsets_.begin())];
}

uint64_t count_words(std::string_view text) {
  uint64_t words = 0;
  bool in_word = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    bool space;
    if (b < 0x80) {
      space = b == ' ' || (b >= '\t' && b <= '\r');
      ++i;
    } else {
      space = is_white_space(decode_utf8(text, i));
    }
    // Counts a word at its first character, so the last one needs no space after it: " ab  c"
    // gives 2.
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace vesk
