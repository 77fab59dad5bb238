// Deciding the switcher's rows for a query and a mode: which notes, headings,
// commands or templates are listed, in which order, and which row is selected.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/vault/templates.hpp"
#include "app/window/switcher/switcher_row.hpp"
#include "app/window/editing/note_choices.hpp"

namespace vesk {

struct SwitcherInputs {
  std::string_view query;  // the entry's whole text
  SwitcherMode mode = SwitcherMode::Everything;
  std::string accent, faint;
  std::vector<Heading> headings;
  const NoteChoices* notes = nullptr;  // newest first; none without a vault
  std::vector<TemplateEntry> templates;
  std::optional<std::filesystem::path> last_template;
};

struct SwitcherItem {
  std::string text;  // a header's plain text, or an item's markup
  std::string kind;  // the label at the right
  SwitcherRow row;
};

struct SwitcherPlan {
  std::vector<SwitcherItem> items;
  std::optional<std::size_t> selected;  // none when no row can be selected
};

SwitcherPlan plan_switcher(const SwitcherInputs& in);

// The title a "New" row would create for this query, lower-cased for
// comparison ("Plan.md " gives "plan").
std::string new_note_key(std::string_view query);

std::string_view placeholder_for(SwitcherMode mode);

}  // namespace vesk
