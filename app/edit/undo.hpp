// Undo history per file path, for the life of the process. An undo or redo
// re-applies the recorded change to the current text with the three-way merge,
// so it still works after unrelated changes and refuses over conflicting ones.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/edit/note_source.hpp"
#include "core/result.hpp"

namespace vesk {

inline constexpr std::size_t UNDO_LIMIT = 200;

struct UndoEntry {
  std::string before;     // the whole text before the change
  std::string after;      // the whole text after it
  std::size_t caret = 0;  // where the caret goes after undoing or redoing it
};

class UndoStore {
 public:
  // Adds an entry (dropping the oldest beyond UNDO_LIMIT) and clears the redo list.
  void record(const std::filesystem::path& path, UndoEntry entry);
  // Undoes (`undo`) or redoes the newest entry onto `current`.
  Result<TextEdit> step(const std::filesystem::path& path, std::string_view current,
                        bool line_mode, bool undo);
  // Bytes of text held, each shared text counted once.
  std::size_t stored_bytes() const;

 private:
  // A text kept as one splice of the text stored before it, so that the many
  // versions of a note share most of their bytes; every so often a version is
  // kept whole to bound the work of rebuilding one.
  struct StoredText {
    std::shared_ptr<const StoredText> parent;  // none: `inserted` is the whole text
    std::size_t at = 0, removed = 0;           // the parent's bytes that `inserted` replaces
    std::string inserted;
    std::size_t depth = 0;                     // splices since a whole text
    std::string text() const;
  };
  using Text = std::shared_ptr<const StoredText>;
  struct Stored {
    Text before, after;
    std::size_t caret = 0;
  };
  struct History {
    std::deque<Stored> undo, redo;
    Text last;              // the text stored most recently
    std::string last_text;  // and its bytes
  };
  struct PathHash {
    std::size_t operator()(const std::filesystem::path& p) const {
      return std::filesystem::hash_value(p);
    }
  };

  static Text store_text(History& history, std::string text);

  // Keyed by the path's parts, so "a//b", "a/./b", "a/b/" and "a/b" are one key.
  std::unordered_map<std::filesystem::path, History, PathHash> histories_;
};

// The store of this thread (only the main thread uses one).
UndoStore& undo_store();

void record_undo(const std::filesystem::path& path, UndoEntry entry);
Result<TextEdit> apply_undo_step(const std::filesystem::path& path, std::string_view current,
                                 bool line_mode, bool undo);

}  // namespace vesk
