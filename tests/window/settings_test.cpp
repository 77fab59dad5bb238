// The settings page on a real window: its rows, keys and what each change
// writes, with stand-in xdg-mime and hyprctl programs on PATH.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/scripted_input.hpp"
#include "app/window/document/document.hpp"
#include "app/window/input/keys.hpp"
#include "app/window/settings/settings_page.hpp"
#include "core/config.hpp"
#include "core/desktop_hyprland.hpp"
#include "core/desktop_stand_ins.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using R = SettingsRow;

constexpr auto NONE = GdkModifierType(0);

class Settings : public test::WindowFixture {
 protected:
  void SetUp() override {
    // query prints what `default` last set; a file `slow` delays the answer.
    test::stand_in(desk.bin(), "xdg-mime",
                   "d=\"$HOME/mime\"\n"
                   "case \"$1\" in\n"
                   "  query) [ -f \"$d-slow\" ] && sleep 0.3; cat \"$d-default\" 2>/dev/null; echo answered >> \"$d-log\" ;;\n"
                   "  default) echo \"default $2 $3\" >> \"$d-log\"; printf '%s\\n' \"$2\" > \"$d-default\" ;;\n"
                   "esac\n");
    WindowFixture::SetUp();
  }
  // Both pointers are checked because a test may have reset window, and the settings state may not
  // exist.
  void TearDown() override {
    // A query still on its way would read the environment being restored.
    if (window && window->settings) wait_for_markdown();
    WindowFixture::TearDown();
  }

  fs::path home() const { return desk.home(); }
  void set_default(const std::string& id) { write_file(home() / "mime-default", id + "\n"); }
  void add_application(const std::string& id, const std::string& name) {
    write_file(desk.data() / "applications" / id, "[Desktop Entry]\nName=" + name + "\n");
  }

  // Throws when no row has the id, so the helpers below can use the result without checking it.
  const SettingsRowView& view(R id) const {
    for (const auto& v : window->settings->rows)
      if (v.id == id) return v;
    throw std::logic_error("no row");
  }
  std::string subtitle(R id) const { return gtk_label_get_text(view(id).subtitle); }
  std::string value(R id) const { return gtk_label_get_text(view(id).value); }
  bool sensitive(R id) const { return gtk_widget_get_sensitive(GTK_WIDGET(view(id).row)); }
  bool on(R id) const { return gtk_switch_get_active(view(id).toggle); }
  bool page_shown() const { return settings_shown(*window); }
  // Nothing selected gives a null row, which ends in nullopt rather than in some row's id.
  std::optional<R> selected() const {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(window->settings->list);
    for (const auto& v : window->settings->rows)
      if (v.row == row) return v.id;
    return std::nullopt;
  }
  // No message and an empty one read the same here, so comparing with "" checks that a key press
  // reported nothing.
  std::string message() const { return window->doc.message.value_or(""); }

  // Calls the page's handler directly, with no GTK event in between. The result says whether the
  // page took the key; false leaves it to others.
  bool key(guint k, GdkModifierType m = NONE) { return on_settings_key(*window, k, m); }
  void press(guint k, int times) {
    for (int i = 0; i < times; ++i) key(k);
  }
  // Selects a row by walking down from the top.
  void select(R id) {
    // The page has 8 rows and the selection stops at the ends, so 8 steps up reach the top from
    // anywhere.
    press(GDK_KEY_k, 8);
    for (int i = 0; i < 8 && selected() != id; ++i) key(GDK_KEY_j);
    // Grey rows are skipped by j and k, so selecting one fails here; the Markdown row needs
    // wait_for_markdown() first. A failed ASSERT leaves only this helper, and the test itself goes
    // on.
    ASSERT_EQ(selected(), id);
  }
  // Goes through the window's key map, so the shortcut is tested along with the page.
  void open_page() {
    ASSERT_TRUE(on_window_key(*window, GDK_KEY_comma, GDK_CONTROL_MASK));
    ASSERT_TRUE(page_shown());
  }
  bool wait_until(const std::function<bool()>& done, int ms = 5000) {
    // The monotonic clock counts microseconds, so the default 5000 ms becomes 5,000,000.
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    while (!done() && g_get_monotonic_time() < until) settle(5);
    // Asked once more after the loop, so a condition met during the last settle still counts. done
    // is called repeatedly and must not change anything.
    return done();
  }
  // Pending covers both the query made on opening and a change started from the row. Running out
  // of time is recorded as a failure, but the test continues.
  void wait_for_markdown() {
    EXPECT_TRUE(wait_until([this] { return !window->settings->markdown_app.is_pending(); }));
  }

  test::DesktopHome desk;  // before SetUp builds the window
  // A vault set in the environment greys the Vault row, so a value from the developer's own shell
  // would change what these tests see. A test that wants one sets it in its own scope.
  test::ScopedEnv no_vault{"VESK_VAULT", std::nullopt};
};

TEST_F(Settings, OpensOnTheFirstRowWithTheMarkdownRowGreyUntilTheDesktopAnswers) {
  set_default("vesk.desktop");
  add_application("editor.desktop", "Text Editor");
  // This file holds the id of the application that was the default before vesk. The row takes the
  // name in "Instead of Text Editor" from that application's desktop entry.
  write_file(desk.state() / "vesk/markdown-default", "editor.desktop\n");
  gtk_widget_set_visible(GTK_WIDGET(window->switcher), TRUE);
  show_settings(*window);  // as the switcher's command does
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->switcher)));
  EXPECT_EQ(selected(), R::Vault);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window->settings->page), "settings"));
  // These checks have to come before any wait, while the query is still out.
  EXPECT_FALSE(sensitive(R::MarkdownDefault));
  EXPECT_EQ(subtitle(R::MarkdownDefault), "");
  // Values that can be stepped stand between two single angle quotation marks, with two spaces on
  // each side.
  EXPECT_EQ(value(R::Vault), "\u2039  Follow Obsidian  \u203a");
  EXPECT_EQ(value(R::TextSize), "\u2039  100%  \u203a");
  EXPECT_EQ(subtitle(R::OpenConfig), "~/.config/vesk/config.toml");

  wait_for_markdown();
  EXPECT_TRUE(sensitive(R::MarkdownDefault));
  EXPECT_TRUE(on(R::MarkdownDefault));
  EXPECT_EQ(subtitle(R::MarkdownDefault), "Instead of Text Editor");

  // Opening it again keeps the same page and its answer, and asks again.
  close_settings(*window);
  open_page();
  EXPECT_EQ(window->settings->rows.size(), 8u);
  // The earlier answer stays in use while the second query runs, so the row does not turn grey
  // again.
  EXPECT_TRUE(sensitive(R::MarkdownDefault));
  // One "answered" comes from the first opening and one from the second. The log is polled because
  // it shows that a second query really ran.
  EXPECT_TRUE(wait_until([this] { return read_file(home() / "mime-log") == "answered\nanswered\n"; }));
  settle(20);
}

TEST_F(Settings, KeysSkipGreyRowsAndStopAtBothEnds) {
  const fs::path env_vault = home() / "EnvVault";
  test::ScopedEnv vault("VESK_VAULT", env_vault.string());
  open_page();
  // Until the answer is in, the Markdown row is grey too and j would skip it, which would change
  // the order expected below.
  wait_for_markdown();
  EXPECT_FALSE(sensitive(R::Vault));
  EXPECT_EQ(subtitle(R::Vault), "VESK_VAULT is set, so vesk uses ~/EnvVault");
  // This home has no hyprland.lua, so both rows are grey and say what they need.
  for (R r : {R::SuperN, R::StartAtLogin}) {
    EXPECT_FALSE(sensitive(r));
    EXPECT_EQ(subtitle(r), "Needs Hyprland's Lua config, ~/.config/hypr/hyprland.lua");
  }
  // Vault is grey, so the page opens on the next row that can be used.
  EXPECT_EQ(selected(), R::TextSize);
  std::vector<R> seen;
  for (int i = 0; i < 5; ++i) {
    key(GDK_KEY_j);
    seen.push_back(*selected());
  }
  // The two Hyprland rows are passed over, and the fifth j stays on the last row instead of
  // wrapping.
  EXPECT_EQ(seen, (std::vector<R>{R::HideDone, R::BumpUpdated, R::MarkdownDefault, R::OpenConfig, R::OpenConfig}));
  key(GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), R::MarkdownDefault);
  // Three steps reach TextSize; the other three show that the selection stops there and does not
  // move onto the grey Vault row.
  press(GDK_KEY_Up, 6);
  EXPECT_EQ(selected(), R::TextSize);
  key(GDK_KEY_n, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), R::HideDone);
  // Other ctrl keys go on; other plain keys are swallowed.
  EXPECT_FALSE(key(GDK_KEY_j, GDK_CONTROL_MASK));
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_EQ(selected(), R::HideDone);
  EXPECT_TRUE(page_shown());
}

TEST_F(Settings, SwitchRowsChangeOnlyWhatDiffers) {
  Config config;
  config.hide_done = true;
  ASSERT_TRUE(save_config(config));
  open_page();
  select(R::HideDone);
  EXPECT_TRUE(on(R::HideDone));
  // l and Right mean on, h and Left mean off, and space flips. Asking for the state the switch
  // already has gives no message.
  key(GDK_KEY_l);  // already on
  EXPECT_EQ(message(), "");
  EXPECT_TRUE(load_config().hide_done);

  key(GDK_KEY_space);
  EXPECT_FALSE(load_config().hide_done);
  EXPECT_FALSE(on(R::HideDone));
  EXPECT_EQ(message(), "New windows show done tasks");
  key(GDK_KEY_Right);
  EXPECT_TRUE(load_config().hide_done);
  EXPECT_EQ(message(), "New windows hide done tasks; h shows them");
  // The window's own state stays as it was.
  EXPECT_FALSE(window->doc.hide_done);

  // A click (row activation) selects the row and toggles it.
  g_signal_emit_by_name(window->settings->list, "row-activated", view(R::BumpUpdated).row);
  EXPECT_EQ(selected(), R::BumpUpdated);
  EXPECT_TRUE(load_config().bump_updated);
  EXPECT_EQ(message(), "Saving a note sets its updated: date to today");
  key(GDK_KEY_h);
  EXPECT_FALSE(load_config().bump_updated);
  EXPECT_EQ(message(), "Saving leaves updated: alone");
}

TEST_F(Settings, VaultRowCyclesThroughObsidiansVaultsByName) {
  // The folders are really created because a configured vault that does not exist is treated
  // differently, as the end of this test shows.
  const fs::path work = home() / "v/Work", notes = home() / "v/notes", mine = home() / "o/Mine";
  for (const auto& p : {work, notes, mine}) fs::create_directories(p);
  // Work is marked open and notes has the higher ts. Following Obsidian gives Work below, so the
  // open mark decides.
  write_file(desk.config() / "obsidian/obsidian.json",
             R"({"vaults":{"a":{"path":")" + work.string() + R"(","ts":1,"open":true},"b":{"path":")" +
                 notes.string() + R"(","ts":2}}})");
  Config config;
  config.vault = mine;
  ASSERT_TRUE(save_config(config));
  open_page();
  EXPECT_EQ(subtitle(R::Vault), "~/o/Mine");
  EXPECT_EQ(value(R::Vault), "\u2039  Mine  \u203a");

  // The configured folder comes after Obsidian's, sorted by name.
  key(GDK_KEY_Left);
  EXPECT_EQ(message(), "Vault: Work");
  EXPECT_EQ(value(R::Vault), "\u2039  Work  \u203a");
  // Puts Mine back in the file without telling the page, which still shows Work. The next key
  // steps on from Mine, so the position comes from the saved config and not from the label.
  ASSERT_TRUE(save_config(config));

  // Forward wraps to Follow Obsidian; the configured folder, once left,
  // stays in the cycle.
  std::vector<std::string> messages;
  for (int i = 0; i < 5; ++i) {
    key(GDK_KEY_Right);
    messages.push_back(message());
  }
  // The cycle is Follow Obsidian, notes, Work, Mine. Sorting ignores case, which puts notes before
  // Work, and Mine comes last although its name would sort first.
  EXPECT_EQ(messages, (std::vector<std::string>{"Vault: follows Obsidian (Work)", "Vault: notes", "Vault: Work",
                                                "Vault: Mine", "Vault: follows Obsidian (Work)"}));
  // Following Obsidian is stored as no vault at all, while the subtitle still names the folder
  // that this leads to.
  EXPECT_EQ(load_config().vault, std::nullopt);
  EXPECT_EQ(subtitle(R::Vault), "~/v/Work");
  EXPECT_EQ(value(R::Vault), "\u2039  Follow Obsidian  \u203a");
  // Back from the first entry wraps to the last. The config no longer names Mine at this point, so
  // the page itself has remembered it.
  key(GDK_KEY_h);
  EXPECT_EQ(load_config().vault, mine);
  EXPECT_EQ(value(R::Vault), "\u2039  Mine  \u203a");
  key(GDK_KEY_h);
  EXPECT_EQ(load_config().vault, work);

  // A configured vault that is gone says so.
  config.vault = home() / "gone";
  ASSERT_TRUE(save_config(config));
  // The file was changed by the test and not by a key, so the page has to be told to read it
  // again.
  refresh_settings(*window);
  EXPECT_EQ(subtitle(R::Vault), "Not found, so vesk uses the vault Obsidian has open");
}

TEST_F(Settings, HyprlandRowsWriteTheModuleAndReload) {
  // The presence of this file is what makes the two Hyprland rows usable. Its one line also lets
  // the test check that text is added around what the user had.
  write_file(desk.config() / "hypr/hyprland.lua", "-- mine\n");
  test::stand_in(desk.bin(), "hyprctl", "echo \"$@\" >> \"$HOME/hyprctl-log\"\n");
  test::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", "x");
  open_page();
  wait_for_markdown();  // before the environment above is restored
  EXPECT_TRUE(sensitive(R::SuperN));
  EXPECT_EQ(subtitle(R::SuperN), "Opens the switcher from anywhere");
  EXPECT_EQ(subtitle(R::StartAtLogin), "Keeps vesk ready, so even the first open is instant");
  select(R::SuperN);
  EXPECT_FALSE(on(R::SuperN));
  key(GDK_KEY_h);  // already off
  EXPECT_EQ(message(), "");
  // Turning off what is already off must not create the module.
  EXPECT_FALSE(fs::exists(desk.config() / "hypr/vesk.lua"));

  key(GDK_KEY_space);
  EXPECT_EQ(message(), "super n opens vesk");
  EXPECT_TRUE(on(R::SuperN));
  // The first flag is the super n binding and the second is starting at login, as the later
  // comparisons show.
  EXPECT_EQ(read_file(desk.config() / "hypr/vesk.lua"), hyprland_module_text(true, false));
  // The newlines in the search text make sure that the require stands on a line of its own and is
  // not joined to the user's last line.
  EXPECT_NE(read_file(desk.config() / "hypr/hyprland.lua").find("\nrequire(\"hypr.vesk\")\n"), std::string::npos);
  EXPECT_EQ(read_file(home() / "hyprctl-log"), "reload config-only\n");

  key(GDK_KEY_j);
  key(GDK_KEY_l);
  EXPECT_EQ(message(), "vesk starts at login");
  EXPECT_EQ(read_file(desk.config() / "hypr/vesk.lua"), hyprland_module_text(true, true));
  key(GDK_KEY_k);
  key(GDK_KEY_Left);
  EXPECT_EQ(message(), "super n no longer opens vesk");
  // Each change rewrites the whole module, so switching one row off has to carry the other row's
  // state along: login stays true here.
  EXPECT_EQ(read_file(desk.config() / "hypr/vesk.lua"), hyprland_module_text(false, true));

  // A module that cannot be replaced is reported, and nothing changes.
  fs::remove(desk.config() / "hypr/vesk.lua");
  // A folder with something in it takes the module's place, so a file can be neither written nor
  // renamed onto that path.
  fs::create_directories(desk.config() / "hypr/vesk.lua/in-the-way");
  key(GDK_KEY_space);
  // rfind with position 0 tests for a prefix. The rest of the message is the error's own text,
  // which the test leaves open.
  EXPECT_EQ(message().rfind("Couldn't change Hyprland's config: ", 0), 0u) << message();
  // Three reloads for the three changes that worked; the failed one adds none.
  EXPECT_EQ(read_file(home() / "hyprctl-log"), "reload config-only\nreload config-only\nreload config-only\n");
}

TEST_F(Settings, MarkdownRowMakesVeskTheDefaultAndGivesItBack) {
  set_default("editor.desktop");
  add_application("editor.desktop", "Text Editor");
  open_page();
  wait_for_markdown();
  EXPECT_EQ(subtitle(R::MarkdownDefault), "Now they open in Text Editor");
  select(R::MarkdownDefault);
  key(GDK_KEY_h);  // already off
  // With nothing to change no program is started, so the row is not left pending.
  EXPECT_FALSE(window->settings->markdown_app.is_pending());

  key(GDK_KEY_space);
  // The change runs in the background, so the row is pending as soon as the key returns.
  EXPECT_TRUE(window->settings->markdown_app.is_pending());
  key(GDK_KEY_space);  // pending: does nothing
  wait_for_markdown();
  EXPECT_EQ(message(), "Markdown files open in vesk");
  EXPECT_TRUE(on(R::MarkdownDefault));
  EXPECT_EQ(subtitle(R::MarkdownDefault), "Instead of Text Editor");
  // The former default is saved so that switching off can give it back; the file is gone again
  // after the restore below.
  EXPECT_EQ(read_file(desk.state() / "vesk/markdown-default"), "editor.desktop");
  // The default is set by desktop entry id, so an entry named vesk.desktop has to exist for it to
  // refer to.
  EXPECT_TRUE(fs::exists(desk.data() / "applications/vesk.desktop"));

  key(GDK_KEY_Left);
  wait_for_markdown();
  EXPECT_EQ(message(), "Markdown files open in Text Editor again");
  EXPECT_EQ(subtitle(R::MarkdownDefault), "Now they open in Text Editor");
  EXPECT_FALSE(fs::exists(desk.state() / "vesk/markdown-default"));
  // One query on opening, one change with its query, then the restore.
  EXPECT_EQ(read_file(home() / "mime-log"),
            "answered\nanswered\n"
            "default vesk.desktop text/markdown\ndefault vesk.desktop text/x-markdown\nanswered\n"
            "default editor.desktop text/markdown\ndefault editor.desktop text/x-markdown\nanswered\n");
}

TEST_F(Settings, WithoutXdgMimeNothingOpensMarkdownAndSwitchingFails) {
  fs::remove(desk.bin() / "xdg-mime");
  test::ScopedEnv path("PATH", desk.bin().string());
  open_page();
  wait_for_markdown();
  // A query that cannot run reads as no default, and the row is still usable once that is known.
  EXPECT_EQ(subtitle(R::MarkdownDefault), "Nothing opens them yet");
  select(R::MarkdownDefault);
  key(GDK_KEY_Return);
  wait_for_markdown();
  EXPECT_EQ(message(), "Xdg-mime couldn't change the default");
  EXPECT_FALSE(on(R::MarkdownDefault));
}

TEST_F(Settings, AWindowClosedBeforeTheAnswerIsNotKeptAndGetsNothing) {
  // The delay of 0.3 s keeps the query running while the window is closed below.
  write_file(home() / "mime-slow", "");
  set_default("editor.desktop");
  gtk_window_present(GTK_WINDOW(window->window));
  open_page();
  // A weak pointer watches the state without keeping it alive. Once the fixture's own pointer is
  // reset, it expires only if neither the application nor the running query still holds the
  // window.
  std::weak_ptr<WindowState> weak = window;
  gtk_window_close(GTK_WINDOW(window->window));
  window.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(app->windows.empty());
  EXPECT_TRUE(wait_until([this] { return fs::exists(home() / "mime-log"); }));
  // Gives the late answer time to arrive with no window left to receive it.
  settle(50);
}

TEST_F(Settings, OpenConfigCreatesTheFileFromTheTemplateAndOpensIt) {
  const fs::path note = home() / "a.md";
  write_file(note, "# A\n");
  open_document(*window, note, JumpTarget{});
  const fs::path config = *config_path();
  ASSERT_FALSE(fs::exists(config));
  open_page();
  select(R::OpenConfig);
  key(GDK_KEY_Return);
  // The new file holds the text for a default Config, so creating it changes no setting.
  EXPECT_EQ(read_file(config), config_text(Config{}));
  EXPECT_FALSE(page_shown());
  EXPECT_EQ(window->doc.path, config);
  // The config opens like any other document, so the note goes onto the back history and can be
  // returned to.
  ASSERT_EQ(window->doc.back.size(), 1u);
  EXPECT_EQ(window->doc.back[0].path, note);

  // An existing file is opened as it is.
  write_file(config, "text_size = 120\n");
  open_page();
  select(R::OpenConfig);
  key(GDK_KEY_space);
  EXPECT_EQ(window->doc.source, "text_size = 120\n");
  // The config was already the document shown, and opening it from the page still adds an entry: 1
  // becomes 2.
  EXPECT_EQ(window->doc.back.size(), 2u);
}

TEST_F(Settings, AConfigThatCannotBeWrittenIsReported) {
  // A plain file with the folder's name stops the config folder from being created whoever runs
  // the test, which taking away permissions would not do for root.
  write_file(desk.config() / "vesk", "a file where the folder belongs\n");
  open_page();
  select(R::HideDone);
  key(GDK_KEY_space);
  EXPECT_EQ(message().rfind("Couldn't save settings: ", 0), 0u) << message();
  select(R::OpenConfig);
  key(GDK_KEY_Return);
  EXPECT_EQ(message().rfind("Couldn't write ~/.config/vesk/config.toml: ", 0), 0u) << message();
  // After a failure the page stays open with its message, and no document is opened.
  EXPECT_TRUE(page_shown());
  EXPECT_EQ(window->doc.path, std::nullopt);
}

TEST_F(Settings, TextSizeRowStepsTheZoomAction) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window->window));
  std::vector<int> steps;
  // The row does not change the zoom itself but activates the application's "zoom" action with a
  // step. This one records each step, and adding it replaces any action of that name.
  GSimpleAction* zoom = g_simple_action_new("zoom", G_VARIANT_TYPE_INT32);
  connect_signal<void, GSimpleAction*, GVariant*>(
      zoom, "activate", [&steps](GSimpleAction*, GVariant* p) { steps.push_back(g_variant_get_int32(p)); });
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(zoom));
  open_page();
  select(R::TextSize);
  key(GDK_KEY_l);
  key(GDK_KEY_h);
  key(GDK_KEY_space);
  // l steps up, h steps down, and space counts as a step up.
  EXPECT_EQ(steps, (std::vector<int>{1, -1, 1}));
  // The handler refers to the local steps vector, so the action must not stay on the application
  // after this test.
  g_action_map_remove_action(G_ACTION_MAP(application), "zoom");
  g_object_unref(zoom);
}

TEST_F(Settings, EscapeClosesThePageAndAWindowWithoutADocument) {
  const fs::path note = home() / "esc.md";
  write_file(note, "# Esc\n");
  open_document(*window, note, JumpTarget{});
  present();
  open_page();
  // The page's own keys close it.
  EXPECT_TRUE(key(GDK_KEY_comma, GDK_CONTROL_MASK));
  EXPECT_FALSE(page_shown());
  open_page();
  EXPECT_TRUE(key(GDK_KEY_q));
  EXPECT_FALSE(page_shown());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window->window)), GTK_WIDGET(window->view));

  // With the focus outside the page, the window map brings it back to the
  // selected row, and Escape there closes the page.
  open_page();
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  EXPECT_TRUE(on_window_key(*window, GDK_KEY_x, NONE));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window->window)), GTK_WIDGET(view(R::Vault).row));
  // The focus is now on a page row, so the window map declines the key and leaves it to the page's
  // handler. The x above was used up by moving the focus.
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_j, NONE));  // the page's own
  // Moves the focus out again, so that Escape is handled by the window map and not by the page.
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  EXPECT_TRUE(on_window_key(*window, GDK_KEY_Escape, NONE));
  EXPECT_FALSE(page_shown());
  // This window has a document, so Escape closed only the page.
  EXPECT_EQ(app->windows.size(), 1u);
  wait_for_markdown();

  // A window that shows no document closes with its page.
  app->windows.clear();
  auto bare = build_window(gtk_window_get_application(GTK_WINDOW(window->window)), *app);
  gtk_window_present(GTK_WINDOW(bare->window));
  show_settings(*bare);
  // TearDown waits only for the fixture's own window, so this one's query has to finish here.
  EXPECT_TRUE(wait_until([&] { return !bare->settings->markdown_app.is_pending(); }));
  on_settings_key(*bare, GDK_KEY_Escape, NONE);
  EXPECT_TRUE(app->windows.empty());
}

TEST_F(Settings, AClickWithThePageShownOnlyPutsThePageAway) {
  const fs::path note = home() / "click.md";
  write_file(note, "- [ ] task\n");
  open_document(*window, note, JumpTarget{});
  present();
  ASSERT_EQ(window->doc.rendered.tasks.size(), 1u);
  GtkTextIter box;
  // The offset plus 1 lands inside the task's box and not at its edge.
  gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)), &box,
                                     window->doc.rendered.tasks[0].buffer_offset + 1);
  GdkRectangle r;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &box, &r);
  int x = 0, y = 0;
  // The location is in buffer coordinates, which do not follow scrolling, while a click needs
  // widget coordinates. Half the width and height aim at the middle of the character.
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(window->view), GTK_TEXT_WINDOW_WIDGET, r.x + r.width / 2,
                                        r.y + r.height / 2, &x, &y);
  open_page();
  simulate_click(*window, 1, x, y);
  EXPECT_FALSE(page_shown());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window->window)), GTK_WIDGET(window->view));
  // Both the text in memory and the file are checked, so the first click neither ticked the task
  // nor saved.
  EXPECT_EQ(window->doc.source, "- [ ] task\n");
  EXPECT_EQ(read_file(note), "- [ ] task\n");
  // With the page away, the same click ticks the task.
  simulate_click(*window, 1, x, y);
  EXPECT_EQ(read_file(note), "- [x] task\n");
}

// Runs an xdotool command line in the background; the main loop keeps going.
void xdotool(const std::string& args) {
  GError* error = nullptr;
  gchar** argv = nullptr;
  // Splits the line by shell quoting rules without running a shell, so the quotes in the window
  // name pattern work as they would in a terminal.
  ASSERT_TRUE(g_shell_parse_argv(("xdotool " + args).c_str(), nullptr, &argv, &error));
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error));
  g_strfreev(argv);
}

// A real key press reaches the page's own key handler.
TEST_F(Settings, ARealKeyMovesThePagesSelection) {
  const fs::path note = home() / "settings-key.md";
  write_file(note, "# Keys\n");
  open_document(*window, note, JumpTarget{});
  present();
  open_page();
  ASSERT_EQ(selected(), R::Vault);
  // The window is found by its title, which is the open note's file name, so the note must be
  // opened first. The --sync options wait for the window and for its focus before the key is sent,
  // and %1 is the first window found.
  xdotool("search --sync --name '^settings-key.md$' windowfocus --sync %1 key j");
  // The key comes back through the display server at some later time, so the selection is polled.
  EXPECT_TRUE(wait_until([this] { return selected() == R::TextSize; }));
}

}  // namespace
}  // namespace vesk
