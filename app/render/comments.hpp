// The "%%" comment pre-pass: comments are cut from the note before parsing,
// and source offsets found in the stripped text are mapped back through the cuts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/rendered_doc.hpp"

namespace vesk {

class StrippedText {
 public:
  // The input itself, uncopied, with no cuts.
  explicit StrippedText(std::string_view input) : input_(input) {}
  StrippedText(std::string owned, std::vector<CommentCut> cuts)
      : owned_(std::move(owned)), has_owned_(true), cuts_(std::move(cuts)) {}

  std::string_view text() const { return has_owned_ ? std::string_view(owned_) : input_; }
  const std::vector<CommentCut>& cuts() const { return cuts_; }
  bool copied() const { return has_owned_; }

 private:
  std::string_view input_;
  std::string owned_;
  bool has_owned_ = false;
  std::vector<CommentCut> cuts_;
};

StrippedText strip_comments(std::string_view text);

// Maps offsets of the stripped text back to the full note text.
class CutMap {
 public:
  explicit CutMap(const std::vector<CommentCut>& cuts);
  // Adds the lengths of the cuts before `offset`; with `inclusive`, also of
  // those exactly at it (so a comment at a range's end falls inside the range).
  uint64_t to_source(uint64_t offset, bool inclusive) const;

 private:
  std::vector<uint64_t> out_offsets_;
  std::vector<uint64_t> cut_before_;  // total length of cuts [0, i)
};

// Maximal runs of characters that are not Unicode White_Space.
uint64_t count_words(std::string_view text);

}  // namespace vesk
