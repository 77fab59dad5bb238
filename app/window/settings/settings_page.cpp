/*
 * Builds the settings page as an overlay on the window and carries out what its rows ask for. Keys
 * and row activations both end in change_setting, which acts on the selected row, writes the
 * change and redraws the rows through refresh_settings. The displayed values are gathered anew
 * from the config file, the environment and the desktop at each refresh. Only the Markdown default
 * is answered later, by a background job that stores it in w.settings and refreshes again. The
 * page is built on first showing and then hidden and shown.
 */
#include "app/window/settings/settings_page.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/window/document/document.hpp"
#include "app/window/document/status.hpp"
#include "app/window/document/view_modes.hpp"
#include "app/window/settings/markdown_jobs.hpp"
#include "core/desktop_hyprland.hpp"
#include "core/desktop_mime.hpp"
#include "core/obsidian.hpp"
#include "core/paths.hpp"
#include "core/xdg.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

GtkWidget* left_label(std::string_view text) {
  // GTK wants a terminated string and a string_view need not be one, hence the copy.
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

// Headings are left out of page.rows, so moving the selection by key and refreshing the values
// both pass over them.
void add_settings_header(GtkListBox* list, std::string_view text) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_widget_set_focusable(row, FALSE);
  gtk_widget_add_css_class(row, "sep");
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), left_label(text));
  gtk_list_box_append(list, row);
}

// The returned view keeps the widgets that refresh_settings updates later. A row has a value label
// or a switch or neither, so users of the view test those two before touching them.
SettingsRowView add_settings_row(GtkListBox* list, const SettingsRowEntry& entry) {
  SettingsRowView view;
  view.id = entry.id;
  GtkWidget* title = left_label("");
  // The title is parsed as Pango markup, so a literal "&" or "<" in the row table must be written
  // escaped.
  gtk_label_set_markup(GTK_LABEL(title), std::string(entry.title).c_str());
  GtkWidget* subtitle = left_label("");
  gtk_widget_add_css_class(subtitle, "sub");
  // Cutting in the middle keeps both the beginning and the end of a long subtitle readable.
  gtk_label_set_ellipsize(GTK_LABEL(subtitle), PANGO_ELLIPSIZE_MIDDLE);
  view.subtitle = GTK_LABEL(subtitle);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
  gtk_widget_set_hexpand(texts, TRUE);
  gtk_box_append(GTK_BOX(texts), title);
  gtk_box_append(GTK_BOX(texts), subtitle);

  GtkWidget* right = nullptr;
  switch (entry.widget) {
    case RowWidget::Value:
      right = gtk_label_new("");
      gtk_label_set_use_markup(GTK_LABEL(right), TRUE);
      gtk_widget_add_css_class(right, "value");
      view.value = GTK_LABEL(right);
      break;
    case RowWidget::Enter:
      right = gtk_label_new("enter");
      gtk_widget_add_css_class(right, "kind");
      break;
    case RowWidget::Switch:
      // The row is what the user operates; the switch only shows the state.
      right = gtk_switch_new();
      gtk_widget_set_can_target(right, FALSE);
      gtk_widget_set_focusable(right, FALSE);
      view.toggle = GTK_SWITCH(right);
      break;
  }
  // Each kind of row widget must have set `right` by now; a new kind without its own case would
  // arrive here with null.
  gtk_widget_set_valign(right, GTK_ALIGN_CENTER);

  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_box_append(GTK_BOX(line), texts);
  gtk_box_append(GTK_BOX(line), right);
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), line);
  gtk_list_box_append(list, row);
  view.row = GTK_LIST_BOX_ROW(row);
  return view;
}

void connect_settings_signals(WindowState& w, SettingsPage& page) {
  // The handlers hold the window weakly, so the page's signals do not keep a closed window's state
  // alive.
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the page sees a key before the list box inside it does, so its own
  // bindings win over the list's arrow and Return handling.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_signal<gboolean, GtkEventControllerKey*, guint, guint, GdkModifierType>(
      keys, "key-pressed", [weak](GtkEventControllerKey*, guint key, guint, GdkModifierType state) -> gboolean {
        auto x = weak.lock();
        return x && on_settings_key(*x, key, GdkModifierType(state & GDK_MODIFIER_MASK)) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(GTK_WIDGET(page.page), keys);
  connect_signal<void, GtkListBox*, GtkListBoxRow*>(page.list, "row-activated", [weak](GtkListBox*, GtkListBoxRow* row) {
    with_window(weak, [row](WindowState& x) { on_settings_row_activated(x, row); });
  });
}

SettingsPage build_settings(WindowState& w) {
  SettingsPage page;
  page.page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* box = GTK_WIDGET(page.page);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  gtk_widget_set_margin_top(box, 56);
  gtk_widget_set_size_request(box, 580, -1);
  // Hidden until show_settings has filled in the values; settings_shown relies on this visibility
  // alone.
  gtk_widget_set_visible(box, FALSE);
  gtk_widget_add_css_class(box, "palette");
  gtk_widget_add_css_class(box, "settings");

  GtkWidget* title = gtk_label_new("Settings");
  gtk_widget_add_css_class(title, "title");
  page.list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(page.list, GTK_SELECTION_SINGLE);
  for (const auto& entry : SETTINGS_ROWS) {
    if (!entry.header.empty()) add_settings_header(page.list, entry.header);
    page.rows.push_back(add_settings_row(page.list, entry));
  }
  GtkWidget* hints = gtk_label_new(std::string(SETTINGS_HINTS).c_str());
  gtk_widget_add_css_class(hints, "hints");
  gtk_box_append(page.page, title);
  gtk_box_append(page.page, GTK_WIDGET(page.list));
  gtk_box_append(page.page, hints);
  gtk_overlay_add_overlay(w.overlay, box);
  // Needs the page box and the list to exist already, because the handlers are attached to those
  // two.
  connect_settings_signals(w, page);
  return page;
}

// Reads w.settings without a check, so the page must exist; refresh_settings makes sure of that
// before calling.
SettingsFacts gather_facts(const WindowState& w, const XdgDirs& dirs) {
  SettingsFacts f;
  f.config = load_config();
  if (const char* env = std::getenv("VESK_VAULT")) f.vault_env = fs::path(env);
  if (f.config.vault) f.configured_vault_is_folder = is_folder(*f.config.vault);
  // The fallback vault is looked up only when neither the environment nor the config names one.
  if (!f.vault_env && !f.config.vault) f.default_vault = default_vault();
  f.hyprland = hyprland_status(dirs.config);
  f.markdown_app = w.settings->markdown_app;
  if (f.markdown_app.state == MarkdownApp::State::Known)
    f.markdown_app_name = desktop_app_name(dirs.data, f.markdown_app.id);
  // The earlier default is of interest only while this application holds the role, so the record
  // is not read otherwise.
  if (f.markdown_app.is_ours()) {
    if (auto earlier = recorded_markdown_default(dirs.state))
      f.recorded_default_name = desktop_app_name(dirs.data, *earlier);
  }
  f.config_path = config_path();
  if (const char* home = std::getenv("HOME")) f.home = fs::path(home);
  f.faint = w.doc.theme.text_faint;
  return f;
}

// Returns a pointer into page.rows, good as long as that vector is not changed, or null when
// nothing or an unlisted row is selected.
const SettingsRowView* selected_view(const SettingsPage& page) {
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(page.list);
  if (!selected) return nullptr;
  for (const auto& view : page.rows)
    if (view.row == selected) return &view;
  return nullptr;
}

void change_vault(WindowState& w, std::int32_t direction) {
  Config config = load_config();
  std::vector<fs::path> vaults;
  for (auto& v : list_obsidian_vaults()) vaults.push_back(std::move(v.path));
  std::optional<fs::path>& kept = w.settings->hand_vault;
  // The result is stored in the page's state and passed in again on the next step, so it outlasts
  // a single change. This must come before the list of vaults is moved into vault_choices on the
  // next line.
  kept = hand_vault(vaults, config.vault, kept);
  const auto change = next_vault(vault_choices(std::move(vaults), kept), config.vault, direction, default_vault());
  config.vault = change.vault;
  save_settings(w, config, change.message);
}

// The config is loaded again for each change, so edits made to the file since the last refresh are
// the starting point. Any row other than HideDone is taken as BumpUpdated, so callers may pass
// only these two.
void change_flag(WindowState& w, SettingsRow row, std::int32_t direction) {
  Config config = load_config();
  // A reference into `config`: assigning the new state through it is what puts the change into the
  // config saved below.
  bool& flag = row == SettingsRow::HideDone ? config.hide_done : config.bump_updated;
  const auto next = switched(flag, direction);
  if (!next) return;
  flag = *next;
  save_settings(w, config, switch_message(row, *next));
}

void change_hyprland(WindowState& w, const XdgDirs& dirs, SettingsRow row, std::int32_t direction) {
  const HyprlandStatus status = hyprland_status(dirs.config);
  const bool bind_row = row == SettingsRow::SuperN;
  const auto next = switched(bind_row ? status.bind_enabled : status.launch_enabled, direction);
  if (!next) return;
  // Both settings are written together, so the one not being changed is passed on as it stands.
  // With the key binding on and the launch off, turning the launch on calls install_hyprland with
  // true and true.
  const bool bind = bind_row ? *next : status.bind_enabled;
  const bool launch = bind_row ? status.launch_enabled : *next;
  if (auto written = install_hyprland(dirs.config, bind, launch); !written) {
    show_message(w, "Couldn't change Hyprland's config: " + written.error());
    return;
  }
  // Reached only after a successful write; a failed one has already returned with its message.
  hyprctl_reload();
  show_message(w, switch_message(row, *next));
}

void change_markdown_default(WindowState& w, const XdgDirs& dirs, std::int32_t direction) {
  MarkdownApp& app = w.settings->markdown_app;
  if (app.is_pending()) return;
  // Copied before `app` is overwritten below, since the request must carry the state from before
  // the change.
  const bool ours = app.is_ours();
  // The value of the switched state is not needed here: an empty result means this direction
  // changes nothing, and the job is not started.
  if (!switched(ours, direction)) return;
  // Pending until the query after the change answers, so a second toggle
  // meanwhile does nothing.
  app = MarkdownApp::pending();
  run_markdown_switch(w.weak_from_this(), MarkdownDefaultRequest{dirs, ours});
}

void open_config_file(WindowState& w) {
  const auto path = config_path();
  if (!path) return;
  std::error_code ec;
  // symlink_status looks at the link itself, so a symbolic link whose target is absent counts as
  // present and no template is written over it.
  if (fs::symlink_status(*path, ec).type() == fs::file_type::not_found) {
    // The commented template with the current values.
    if (auto written = save_config(load_config()); !written) {
      show_message(w, "Couldn't write " + tilde_path(*path) + ": " + written.error());
      return;
    }
  }
  gtk_widget_set_visible(GTK_WIDGET(w.settings->page), FALSE);
  open_from_request(w, *path, JumpTarget{}, w.doc.kind.kind != DocumentKind::Kind::None);
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

}  // namespace

void free_settings_page(SettingsPage* page) { delete page; }

// The values are refreshed before a row is selected, because the refresh decides which rows are
// sensitive and so selectable. The page shows at once with the Markdown answer it already has; the
// query started last fills in the current one when it lands.
void show_settings(WindowState& w) {
  if (!w.settings) w.settings.reset(new SettingsPage(build_settings(w)));
  if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) gtk_widget_set_visible(GTK_WIDGET(w.switcher), FALSE);
  refresh_settings(w);
  gtk_widget_set_visible(GTK_WIDGET(w.settings->page), TRUE);
  // With no row selected, a move by 0 lands on the first sensitive row, so the page opens at its
  // top each time.
  gtk_list_box_unselect_all(w.settings->list);
  move_settings_selection(w, 0);
  run_markdown_query(w.weak_from_this());
}

bool settings_shown(const WindowState& w) {
  return w.settings && gtk_widget_get_visible(GTK_WIDGET(w.settings->page));
}

void close_settings(WindowState& w) {
  if (!w.settings) return;
  gtk_widget_set_visible(GTK_WIDGET(w.settings->page), FALSE);
  // With no document behind the page there is nothing to go back to, so closing the settings
  // closes the window too.
  if (w.doc.kind.kind == DocumentKind::Kind::None)
    gtk_window_close(GTK_WINDOW(w.window));
  else
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

// Also called when a background query lands, so it must cope with a page that was never built.
// Without the XDG directories the rows keep what they showed.
void refresh_settings(WindowState& w) {
  if (!w.settings) return;
  const auto dirs = xdg_dirs();
  if (!dirs) return;
  const auto shown = settings_display(gather_facts(w, *dirs));
  for (const auto& view : w.settings->rows) {
    // The displays are indexed by the row id's numeric value, so settings_display has to return
    // them in the order of SettingsRow, whatever order the rows have on screen.
    const RowDisplay& d = shown[static_cast<std::size_t>(view.id)];
    gtk_label_set_text(view.subtitle, d.subtitle.c_str());
    // Values are parsed as markup while subtitles are set as plain text, so only the former need
    // escaping.
    if (view.value) gtk_label_set_markup(view.value, d.value_markup.c_str());
    if (view.toggle && bool(gtk_switch_get_active(view.toggle)) != d.on) gtk_switch_set_active(view.toggle, d.on);
    gtk_widget_set_sensitive(GTK_WIDGET(view.row), d.sensitive);
  }
}

// A direction of 0 means the row was activated, -1 and 1 are steps back and forward. Nothing
// happens without a selected, sensitive row.
void change_setting(WindowState& w, std::int32_t direction) {
  if (!w.settings) return;
  const SettingsRowView* view = selected_view(*w.settings);
  if (!view || !gtk_widget_get_sensitive(GTK_WIDGET(view->row))) return;
  const auto dirs = xdg_dirs();
  if (!dirs) return;
  const SettingsRow row = view->id;
  switch (row) {
    case SettingsRow::Vault:
      change_vault(w, direction);
      break;
    case SettingsRow::TextSize:
      // Zooming has no state to toggle, so activation counts as one step forward.
      activate_zoom(w, direction == 0 ? 1 : direction);
      break;
    case SettingsRow::HideDone:
    case SettingsRow::BumpUpdated:
      change_flag(w, row, direction);
      break;
    case SettingsRow::SuperN:
    case SettingsRow::StartAtLogin:
      change_hyprland(w, *dirs, row, direction);
      break;
    case SettingsRow::MarkdownDefault:
      change_markdown_default(w, *dirs, direction);
      // Skips the refresh below: the query that follows the switch refreshes once the new answer
      // is known.
      return;
    case SettingsRow::OpenConfig:
      open_config_file(w);
      // Opening the file hides the page, and show_settings refreshes it when it is next shown.
      return;
  }
  refresh_settings(w);
}

// Moves among the sensitive rows only and stops at both ends. With five such rows and the last one
// selected, index 4 plus 1 is clamped back to 4. When nothing is selected, or the selected row has
// become insensitive, the first sensitive row is taken whatever the delta.
void move_settings_selection(WindowState& w, int delta) {
  if (!w.settings) return;
  std::vector<GtkListBoxRow*> rows;
  for (const auto& view : w.settings->rows)
    if (gtk_widget_get_sensitive(GTK_WIDGET(view.row))) rows.push_back(view.row);
  if (rows.empty()) return;
  const auto at = std::find(rows.begin(), rows.end(), gtk_list_box_get_selected_row(w.settings->list));
  std::ptrdiff_t next = 0;
  if (at != rows.end())
    next = std::clamp<std::ptrdiff_t>((at - rows.begin()) + delta, 0, static_cast<std::ptrdiff_t>(rows.size()) - 1);
  gtk_list_box_select_row(w.settings->list, rows[static_cast<std::size_t>(next)]);
  // Focus goes along with the selection, so the list scrolls with it and further keys still pass
  // through the page's handler.
  gtk_widget_grab_focus(GTK_WIDGET(rows[static_cast<std::size_t>(next)]));
}

// The caller's message is shown only if the file was written; otherwise the error takes its place.
void save_settings(WindowState& w, const Config& config, std::string_view message) {
  if (auto saved = save_config(config); !saved)
    show_message(w, "Couldn't save settings: " + saved.error());
  else
    show_message(w, message);
}

// Returning true stops the key there. Swallow does so without an action, while PassOn lets the key
// travel on to the focused widget.
bool on_settings_key(WindowState& w, guint key, GdkModifierType state) {
  // Closing may close the window, which lets go of its records.
  const auto keep = w.shared_from_this();
  switch (settings_key(key, (state & GDK_CONTROL_MASK) != 0)) {
    case SettingsKey::Close: close_settings(w); return true;
    case SettingsKey::Next: move_settings_selection(w, 1); return true;
    case SettingsKey::Previous: move_settings_selection(w, -1); return true;
    case SettingsKey::Change: change_setting(w, 0); return true;
    case SettingsKey::Back: change_setting(w, -1); return true;
    case SettingsKey::Forward: change_setting(w, 1); return true;
    case SettingsKey::Swallow: return true;
    case SettingsKey::PassOn: return false;
  }
  return false;
}

void on_settings_row_activated(WindowState& w, GtkListBoxRow* row) {
  if (!w.settings) return;
  // change_setting works on the selected row, so the activated one has to be selected first.
  gtk_list_box_select_row(w.settings->list, row);
  change_setting(w, 0);
}

}  // namespace vesk
