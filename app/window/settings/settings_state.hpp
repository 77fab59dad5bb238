// The records of a window's settings page, held by its WindowState.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/window/settings/settings_rows.hpp"

namespace vesk {

// One setting row's widgets; section headers have none.
struct SettingsRowView {
  GtkListBoxRow* row = nullptr;
  GtkLabel* subtitle = nullptr;
  GtkSwitch* toggle = nullptr;  // switch rows only; it only shows the state
  GtkLabel* value = nullptr;    // value rows only
  SettingsRow id = SettingsRow::Vault;
};

// Built on the first show_settings and kept for the window's life; the
// widgets belong to the window's overlay.
struct SettingsPage {
  GtkBox* page = nullptr;
  GtkListBox* list = nullptr;
  std::vector<SettingsRowView> rows;  // list order
  MarkdownApp markdown_app;
  // A vault configured by hand that the Vault row stepped away from: it stays
  // among the row's choices for the page's life.
  std::optional<std::filesystem::path> hand_vault;
};

}  // namespace vesk
