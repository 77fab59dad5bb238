// Real double clicks (xdotool, through GTK's own event handling) on list
// items, a numbered item, a table row after a wrapped cell and a crowded
// paragraph: the caret lands on the clicked character, so typed text goes
// there and the file on disk changes by exactly that text. GTK logs no
// warning meanwhile (the window tests fail on any).
#include <gtest/gtest.h>

#include <string>

#include "app/window/document/document.hpp"
#include "app/window/editing/edit.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Runs an xdotool command line in the background; the main loop keeps going.
void xdotool(const std::string& args) {
  GError* error = nullptr;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(("xdotool " + args).c_str(), nullptr, &argv, &error));
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error));
  g_strfreev(argv);
}

struct Case {
  const char* what;
  std::string note;
  std::string word;        // double-clicked on its first character
  int occurrence = 1;      // which of the word's occurrences, in the note and on screen alike
};

std::string crowded_paragraph() {
  std::string line;
  for (int i = 0; i < 672; ++i) line += (i ? " `k` v" : "`k` v") + std::to_string(i);
  return line + "\nshort tail line here\n";
}

std::string table_after_wrapped_cell() {
  std::string cell;
  for (int i = 0; i < 40; ++i) cell += "word" + std::to_string(i) + " ";
  return "Intro.\n\n| head | other |\n|---|---|\n| " + cell + "| short |\n| after row | endword |\n";
}

// The byte of the n-th occurrence of `word` standing alone in `text`.
std::size_t word_byte(const std::string& text, const std::string& word, int n) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool alone = (at == 0 || !g_ascii_isalnum(text[at - 1])) &&
                       (at + word.size() == text.size() || !g_ascii_isalnum(text[at + word.size()]));
    if (alone && --n == 0) return at;
  }
  return std::string::npos;
}

class RealDoubleClick : public test::WindowFixture {
 protected:
  // As the application runs: without animations (a frame then follows an
  // input event at once, before GTK's idle work).
  void SetUp() override {
    WindowFixture::SetUp();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  }
  void TearDown() override {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
    WindowFixture::TearDown();
  }

  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }

  // The buffer position of the n-th occurrence of `word` standing alone.
  std::optional<GtkTextIter> find_word(const std::string& word, int n) const {
    GtkTextIter it, start, end;
    gtk_text_buffer_get_start_iter(buffer(), &it);
    while (gtk_text_iter_forward_search(&it, word.c_str(), GtkTextSearchFlags(0), &start, &end, nullptr)) {
      it = end;
      if (!gtk_text_iter_starts_word(&start) && gtk_text_iter_get_char(&start) != '#') continue;
      if (!gtk_text_iter_ends_word(&end)) continue;
      if (--n == 0) return start;
    }
    return std::nullopt;
  }

  // The middle of the character at `at`, in the window surface's coordinates.
  std::pair<int, int> surface_point(GtkTextIter at) const {
    GdkRectangle r;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &at, &r);
    int vx = 0, vy = 0;
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(window->view), GTK_TEXT_WINDOW_WIDGET,
                                          r.x + std::max(r.width, 2) / 2, r.y + r.height / 2, &vx, &vy);
    double wx = 0, wy = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(window->view), GTK_WIDGET(window->window), vx, vy, &wx, &wy);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window->window), &sx, &sy);
    return {static_cast<int>(wx + sx), static_cast<int>(wy + sy)};
  }

  // Whether the character at `at` lies inside the visible area.
  bool on_screen(GtkTextIter at) const {
    GdkRectangle r, vis;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &at, &r);
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(window->view), &vis);
    return r.y >= vis.y && r.y + r.height <= vis.y + vis.height;
  }

  std::string region_text() const {
    const auto r = edit_region(*window, buffer());
    if (!r) return "<no edit>";
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer(), &a, r->first);
    gtk_text_buffer_get_iter_at_offset(buffer(), &b, r->second);
    char* t = gtk_text_buffer_get_text(buffer(), &a, &b, TRUE);
    std::string out = t;
    g_free(t);
    return out;
  }

  // Settles until `done` or five seconds have passed.
  template <class F>
  bool wait_for(F done) {
    const gint64 until = g_get_monotonic_time() + 5000000;
    while (!done() && g_get_monotonic_time() < until) settle(20);
    return done();
  }
};

TEST_F(RealDoubleClick, TypedTextLandsWhereTheWordWasClicked) {
  const std::string items =
      "- In the still open window, press it.\n- [ ] Go to the shop today\n- [ ] C Compiler information\n";
  const Case cases[] = {
      {"bullet item", items, "open"},
      {"bullet item, first letter", items, "In"},
      {"task item", items, "the", 2},
      {"task item after a one-letter word", items, "Compiler"},
      {"nested item", "- top\n  - nested child word\n- after\n", "child"},
      {"numbered item", "1. Select the source to download as needed.\n2. Two\n", "source"},
      {"table after a wrapped cell", table_after_wrapped_cell(), "endword"},
      {"crowded paragraph", crowded_paragraph(), "v669"},
  };
  TempDir dir;
  present();
  int double_click_ms = 0;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_click_ms, nullptr);
  gint64 last_click = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "click" + std::to_string(++n) + ".md";
    const fs::path path = dir / name;
    write_file(path, c.note);
    open_document(*window, path, JumpTarget{});
    ASSERT_TRUE(wait_for_rest());
    auto at = find_word(c.word, c.occurrence);
    ASSERT_TRUE(at) << c.word;
    gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(window->view), &*at, 0, TRUE, 0, 0.5);
    ASSERT_TRUE(wait_for([&] { return on_screen(*find_word(c.word, c.occurrence)); }));
    ASSERT_TRUE(wait_for_frame());
    ASSERT_TRUE(wait_for_rest());
    // A click within the double-click time of the last one would count as its third.
    test::wait_until([&] { return g_get_monotonic_time() > last_click + (double_click_ms + 100) * 1000; });
    at = find_word(c.word, c.occurrence);
    const auto [x, y] = surface_point(*at);
    xdotool("search --sync --name '^" + name + "$' windowraise %1 mousemove --window %1 " + std::to_string(x) + " " +
            std::to_string(y) + " click --repeat 2 --delay 60 1");
    last_click = g_get_monotonic_time();
    ASSERT_TRUE(wait_for([&] { return window->edit.has_value(); }));
    ASSERT_TRUE(wait_for_frame());
    ASSERT_TRUE(wait_for_rest());
    xdotool("search --sync --name '^" + name + "$' windowfocus --sync %1 type --delay 40 ZQ");
    ASSERT_TRUE(wait_for([&] { return region_text().find("ZQ") != std::string::npos; })) << region_text();
    xdotool("search --sync --name '^" + name + "$' windowfocus --sync %1 key Escape");
    ASSERT_TRUE(wait_for([&] { return !window->edit && read_file(path) != c.note; }));
    const std::size_t byte = word_byte(c.note, c.word, c.occurrence);
    ASSERT_NE(byte, std::string::npos);
    EXPECT_EQ(read_file(path), c.note.substr(0, byte) + "ZQ" + c.note.substr(byte));
  }
}

}  // namespace
}  // namespace vesk
