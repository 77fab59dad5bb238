/*
 * Keeps an undo list and a redo list for each file, and applies a step by merging the recorded
 * change into whatever text the caller passes in. record() stores the two texts of a change
 * through store_text(), which keeps a text as a splice of the previous one where that saves
 * enough. step() rebuilds both texts, merges, and moves the entry to the other list; the merged
 * text is only returned, so writing it is up to the caller.
 */
#include "app/edit/undo.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/edit/merge.hpp"
#include "core/paths.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// A version is kept whole after this many splices, or when its splice is large.
constexpr std::size_t MAX_SPLICE_DEPTH = 32;

// One key per file however its path is spelled: "a//b", "a/./b" and "a/b/"
// are "a/b". ".." stays, since a link may stand before it.
fs::path key_of(const fs::path& path) {
  fs::path key;
  for (const auto& part : path_parts(path)) key /= part;
  return key;
}

}  // namespace

std::string UndoStore::StoredText::text() const {
  if (!parent) return inserted;
  // Recurses down to the nearest whole text, at most MAX_SPLICE_DEPTH parents away. With the
  // parent "one two", at 4, removed 3 and inserted "2", the result is "one 2".
  std::string out = parent->text();
  out.replace(at, removed, inserted);
  return out;
}

UndoStore::Text UndoStore::store_text(History& history, std::string text) {
  auto stored = std::make_shared<StoredText>();
  const std::string_view last = history.last_text;
  if (history.last && history.last->depth < MAX_SPLICE_DEPTH) {
    const std::size_t most = std::min(last.size(), text.size());
    std::size_t prefix = 0;
    while (prefix < most && last[prefix] == text[prefix]) ++prefix;
    // The suffix may only use bytes the prefix left over, or the two would overlap and the sizes
    // below would wrap. From "aa" to "aaa" the prefix is 2 and the suffix 0, so one byte is
    // inserted at 2 and none removed.
    std::size_t suffix = 0;
    while (suffix < most - prefix && last[last.size() - 1 - suffix] == text[text.size() - 1 - suffix])
      ++suffix;
    const std::size_t inserted = text.size() - prefix - suffix;
    if (inserted <= text.size() / 2) {
      // Holding the parent keeps the whole chain below it alive, even after the entries that first
      // used those texts are dropped.
      stored->parent = history.last;
      stored->at = prefix;
      stored->removed = last.size() - prefix - suffix;
      stored->inserted = text.substr(prefix, inserted);
      stored->depth = history.last->depth + 1;
    }
  }
  if (!stored->parent) stored->inserted = text;
  // These two must change together: the next splice is measured against last_text but applied to
  // what `last` rebuilds.
  history.last = stored;
  history.last_text = std::move(text);
  return stored;
}

void UndoStore::record(const fs::path& path, UndoEntry entry) {
  History& h = histories_[key_of(path)];
  // The usual case: this change starts where the previous one ended.
  Text before = h.last && h.last_text == entry.before ? h.last : store_text(h, std::move(entry.before));
  // Stored second, so that it is spliced against `before`.
  Text after = store_text(h, std::move(entry.after));
  h.undo.push_back({std::move(before), std::move(after), entry.caret});
  while (h.undo.size() > UNDO_LIMIT) h.undo.pop_front();
  h.redo.clear();
}

Result<TextEdit> UndoStore::step(const fs::path& path, std::string_view current, bool line_mode,
                                 bool undo) {
  // A lookup with find, so that asking about a file without history does not create one.
  const auto it = histories_.find(key_of(path));
  std::deque<Stored>* from = nullptr;
  if (it != histories_.end()) from = undo ? &it->second.undo : &it->second.redo;
  if (!from || from->empty()) return Error{undo ? "Nothing to undo" : "Nothing to redo"};
  std::deque<Stored>& to = undo ? it->second.redo : it->second.undo;

  Stored entry = std::move(from->back());
  from->pop_back();
  const std::string before = entry.before->text();
  const std::string after = entry.after->text();
  // The first argument is the text the step starts from: `after` for an undo, `before` for a redo.
  MergeResult merged = undo ? merge3(after, before, current, line_mode)
                            : merge3(before, after, current, line_mode);
  if (merged.conflicts != 0 || merged.gave_up) {
    from->push_back(std::move(entry));
    return Error{"Can't undo: that text has changed since"};
  }
  const std::size_t caret = entry.caret;
  // No trimming is needed here: entries only move between the lists, and record() leaves at most
  // UNDO_LIMIT of them in total.
  to.push_back(std::move(entry));
  return TextEdit{std::move(merged.text), caret};
}

std::size_t UndoStore::stored_bytes() const {
  std::unordered_set<const StoredText*> seen;
  std::size_t bytes = 0;
  const auto count = [&](const StoredText* t) {
    // Stops at the first text already seen, since its parents were counted along with it.
    for (; t && seen.insert(t).second; t = t->parent.get()) bytes += t->inserted.size();
  };
  for (const auto& [path, h] : histories_) {
    bytes += h.last_text.size();
    count(h.last.get());
    for (const auto* list : {&h.undo, &h.redo}) {
      for (const Stored& s : *list) {
        count(s.before.get());
        count(s.after.get());
      }
    }
  }
  return bytes;
}

UndoStore& undo_store() {
  thread_local UndoStore store;
  return store;
}

void record_undo(const fs::path& path, UndoEntry entry) {
  undo_store().record(path, std::move(entry));
}

Result<TextEdit> apply_undo_step(const fs::path& path, std::string_view current, bool line_mode,
                                 bool undo) {
  return undo_store().step(path, current, line_mode, undo);
}

}  // namespace vesk
