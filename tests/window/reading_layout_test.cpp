// Where a shown note's text is drawn, read back from screenshots of a real
// window and from the view's own geometry: wrapped code and links, code in
// italic text, and blocks inside list items.
#include <gtk/gtk.h>

#include <string>

#include "app/diagnostics/script.hpp"
#include "app/style/app_css.hpp"
#include "app/style/tags.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/document.hpp"
#include "support/test_support.hpp"
#include "window/screenshot.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

class ReadingLayout : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The application's stylesheet: the theme's background and text size.
    css = gtk_css_provider_new();
    const std::string sheet = build_app_css(app->theme, 100);
    gtk_css_provider_load_from_data(css, sheet.c_str(), -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    present();
  }
  void TearDown() override {
    WindowFixture::TearDown();
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
    g_object_unref(css);
  }

  void open_note(const std::string& note) {
    test::write_file(dir / "note.md", note);
    open_document(*window, dir / "note.md", JumpTarget{});
    EXPECT_TRUE(wait_for_rest());  // the crossfade ends and the lines are laid out
  }

  // The window as drawn; until its first frame there is nothing to take.
  test::Image shoot() {
    test::ScopedEnv shots("VESK_SHOTS", dir.path().string());
    std::filesystem::remove(dir / "s.png");
    for (int i = 0; i < 100 && !std::filesystem::exists(dir / "s.png"); ++i) {
      take_screenshot(*window, "s");
      settle(20);
    }
    return test::Image(dir / "s.png");
  }

  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }

  // The iterator at the first character of `text` in the buffer.
  GtkTextIter find(std::string_view text) const {
    GtkTextIter start, match, end;
    gtk_text_buffer_get_start_iter(buffer(), &start);
    const bool found = gtk_text_iter_forward_search(&start, std::string(text).c_str(), GtkTextSearchFlags(0),
                                                    &match, &end, nullptr);
    EXPECT_TRUE(found) << text;
    return match;
  }

  // A character's cell in window coordinates (the screenshot's pixels).
  GdkRectangle cell(const GtkTextIter& it) const {
    auto* tv = GTK_TEXT_VIEW(window->view);
    GdkRectangle r;
    gtk_text_view_get_iter_location(tv, &it, &r);
    gtk_text_view_buffer_to_window_coords(tv, GTK_TEXT_WINDOW_WIDGET, r.x, r.y, &r.x, &r.y);
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(r.x), static_cast<float>(r.y)), q;
    EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(window->view), GTK_WIDGET(window->window), &p, &q));
    r.x = static_cast<int>(q.x);
    r.y = static_cast<int>(q.y);
    return r;
  }

  // The window at a new width, laid out again.
  void resize(int width) {
    gtk_window_set_default_size(GTK_WINDOW(window->window), width, 1040);
    ASSERT_TRUE(test::wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window->window)) == width; }));
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());  // a table laid out again for the width is in
  }

  // Window rows [top, bottom) of the table whose lines hold `text`.
  std::pair<int, int> table_rows(std::string_view text) const {
    GtkTextTag* table = lookup_tag(*window->tags, "table");
    GtkTextIter it = find(text);
    gtk_text_iter_set_line_offset(&it, 0);
    const int top = cell(it).y;
    GtkTextIter last = it;
    while (gtk_text_iter_forward_line(&it) && gtk_text_iter_has_tag(&it, table)) last = it;
    const GdkRectangle r = cell(last);
    return {top, r.y + r.height};
  }

  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  test::TempDir dir;
  GtkCssProvider* css = nullptr;
};

// Pango put a hyphen at the end of a line broken inside a word, also in code
// and URLs, where the reader takes it for part of the text ("the_r-" and
// "eading" for "the_reading"). It drew the hyphen in the cell of the line's
// last character, which grew by its width. Now that cell is as wide as the
// same character's elsewhere, and nothing is drawn right of it.
TEST_F(ReadingLayout, WrappedCodeAndLinksGetNoInventedHyphen) {
  // Every letter, so that a line's last one is also found inside a line.
  const std::string pangram = "TheQuickBrownFoxJumpsOverTheLazyDog", ident = pangram + pangram + pangram;
  const std::string snake = "the_quick_brown_fox_jumps_over_the_lazy_dog_and_the_quick_brown_fox_jumps_over_the_"
                            "lazy_dog_again_and_again";
  const std::string inline_code = "inlineCode" + ident + ident, url = "https://example.com/search?q=auto" + ident,
                    link_text = "linkText" + ident, wikilink = "wikiNote" + ident + ident;
  open_note("```c\nstatic int " + snake + " = 1;\n```\n\n" +   // a code block
            "Inline `" + inline_code + "` here.\n\n" +           // inline code
            "A link <" + url + "> ends.\n\n" +                   // an autolink shows its URL
            "A [" + link_text + "](https://example.com) ends.\n\n" +
            "A wikilink [[" + wikilink + "]] ends.\n");
  const test::Image image = shoot();
  auto* tv = GTK_TEXT_VIEW(window->view);
  for (const std::string& text : {snake, inline_code, url, link_text, wikilink}) {
    SCOPED_TRACE(text);
    GtkTextIter it = find(text), end = it;
    const GtkTextIter start = it;
    gtk_text_iter_forward_chars(&end, static_cast<int>(g_utf8_strlen(text.c_str(), -1)));
    int wraps = 0;
    while (true) {
      // On a wrapped display line GTK stops before the line's last character.
      GtkTextIter last = it;
      if (!gtk_text_view_forward_display_line_end(tv, &last)) break;
      if (gtk_text_iter_get_offset(&last) + 1 >= gtk_text_iter_get_offset(&end)) break;
      const GdkRectangle z = cell(last);
      ASSERT_EQ(z.y, cell(it).y);
      it = last;
      ASSERT_TRUE(gtk_text_view_forward_display_line(tv, &it));
      // The widest cell of the same character earlier in the text, inside
      // a line. Kerning there ("Th") and rounding take up to 3 pixels off;
      // a hyphen adds 6 in the reading font and 8 in code.
      int width = 0;
      for (GtkTextIter c = start; gtk_text_iter_compare(&c, &last) < 0; gtk_text_iter_forward_char(&c)) {
        if (gtk_text_iter_get_char(&c) != gtk_text_iter_get_char(&last)) continue;
        GtkTextIter next = c;
        gtk_text_iter_forward_char(&next);
        if (cell(next).y == cell(c).y) width = std::max(width, cell(c).width);
      }
      if (width == 0) continue;  // no such character: nothing to compare with
      EXPECT_LE(z.width, width + 3) << "'" << char(gtk_text_iter_get_char(&last)) << "' at y = " << z.y;
      const int x0 = z.x + width + 4, x1 = x0 + 12;
      EXPECT_EQ(image.count(theme.bg, z.y, z.y + z.height, x0, x1) +
                    image.count(theme.surface, z.y, z.y + z.height, x0, x1),
                12 * z.height)
          << "right of '" << char(gtk_text_iter_get_char(&last)) << "' at x = " << x0 << ", y = " << z.y;
      // The line itself is drawn there (the probe looks at the right place).
      EXPECT_LT(test::first_lit_row(image, z.y, z.y + z.height, z.x, z.x + width), z.y + z.height);
      ++wraps;
    }
    EXPECT_GE(wraps, 1) << "the text does not wrap inside a word";
  }
}

// How many colour channels of box `a` differ clearly from the same pixel of
// box `b` (of the same size), in one screenshot.
int channels_apart(const test::Image& image, const GdkRectangle& a, const GdkRectangle& b) {
  int differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const auto p = image.at(a.x + x, a.y + y), q = image.at(b.x + x, b.y + y);
      for (int c = 0; c < 3; ++c) differ += std::abs(p[c] - q[c]) > 48 ? 1 : 0;
    }
  return differ;
}

// The first column at or right of x0 in rows [y0, y1) whose every pixel has
// the colour (a box's left edge on a line of text), or the image's width.
int first_column_of(const test::Image& image, std::string_view colour, int y0, int y1, int x0) {
  for (int x = x0; x < image.width(); ++x)
    if (image.count(colour, y0, y1, x, x + 1) == y1 - y0) return x;
  return image.width();
}

// A block inside a list item took the item's margins instead of adding its
// own to them: a code block's text sat flush against its box's left edge, a
// quote, a table or the item's next paragraph began at the bullet. Now each
// block inside an item stands where it would outside lists, moved right to
// the item's text.
TEST_F(ReadingLayout, BlocksInsideListItemsAddTheirMarginsToTheItems) {
  open_note("Top paragraph.\n\n"
            "> Top quote.\n\n"
            "```python\ndef top_level():\n    return 2\n```\n\n"
            "- first item\n"
            "  ```python\n  def inside_item():\n      return 1\n  ```\n"
            "- second item\n\n"
            "  > A quote inside the item.\n\n"
            "- third item\n\n"
            "  | head a | head b |\n  |---|---|\n  | cell a | cell b |\n\n"
            "- fourth item\n\n"
            "  Second paragraph of the fourth item.\n\n"
            "  > [!tip] Tip inside the item\n  > Body of the tip.\n\n"
            "  - nested item\n\n"
            "    ```\n    nested code\n    ```\n\n"
            "    Nested paragraph.\n\n"
            "After the list.\n");
  const test::Image image = shoot();
  const auto x_of = [&](std::string_view text) { return cell(find(text)).x; };
  const auto y_of = [&](std::string_view text) { return cell(find(text)).y; };
  const int margin = x_of("Top paragraph");
  ASSERT_EQ(margin, x_of("After the list"));
  const int item = x_of("first item"), nested = x_of("nested item");
  ASSERT_GT(item, margin + 20);
  ASSERT_GT(nested, item + 20);

  // Code: the box starts at the text column; its text keeps the inset it has
  // at the top level.
  const auto box_left = [&](std::string_view text) {
    const int y = y_of(text);
    return first_column_of(image, theme.surface, y, y + 14, margin - 40);
  };
  const int inset = x_of("def top_level") - box_left("def top_level");
  EXPECT_EQ(box_left("def top_level"), margin);
  EXPECT_GT(inset, 20);
  EXPECT_EQ(box_left("def inside_item"), item);
  EXPECT_EQ(x_of("def inside_item") - box_left("def inside_item"), inset);
  EXPECT_EQ(x_of("    return 1") - x_of("def inside_item"), x_of("    return 2") - x_of("def top_level"));
  EXPECT_EQ(box_left("nested code"), nested);
  EXPECT_EQ(x_of("nested code") - box_left("nested code"), inset);

  // A quote keeps its indent, a table and a paragraph start at the text.
  EXPECT_EQ(x_of("A quote inside") - item, x_of("Top quote") - margin);
  EXPECT_EQ(x_of("head a"), item);
  EXPECT_EQ(x_of("cell a"), item);
  EXPECT_EQ(x_of("Second paragraph"), item);
  EXPECT_EQ(x_of("Nested paragraph"), nested);

  // A callout: its box and bar from the text column, its title and body
  // where a callout's text stands inside its box.
  const int tip = y_of("Body of the tip");
  EXPECT_EQ(first_column_of(image, theme.cyan, tip, tip + 14, margin - 40), item);
  EXPECT_EQ(x_of("Tip inside") - item, x_of("A quote inside") - item);
  EXPECT_EQ(x_of("Body of the tip"), x_of("Tip inside"));
  // Nothing of the blocks is drawn left of the item's text.
  for (std::string_view text : {"def inside_item", "A quote inside", "head a", "Second paragraph", "Body of the tip"}) {
    SCOPED_TRACE(text);
    const int y = y_of(text);
    EXPECT_EQ(test::lit_columns(image, y, y + 14, 0, item).first, item);
  }
}

// A wide table inside a callout, a quote or a list item was laid out for the
// whole window: in a callout its first and last columns stood outside the
// box at 900 px, and at 1400 px the callout's bar ran through its second
// column; in a quote or a third-level item it began far left of the text. It
// fits the room of what holds it now, from that block's text, its columns
// wrapping as they do for the window, also as the window is resized.
TEST_F(ReadingLayout, WideTablesFitTheRoomOfWhatHoldsThem) {
  // Four columns with long cells (a URL, a sentence); its first cells named by the holder.
  const auto table = [](std::string_view prefix, std::string_view holder) {
    const std::string h(holder);
    std::string out;
    for (const std::string& line :
         {"| " + h + " name | Address | What it says | Status |", std::string("|---|---|---|---|"),
          "| " + h + " row | https://example.com/docs/alpha/getting-started/installation-guide | A long sentence "
          "that explains how the first part is put together and used. | open |"})
      out += std::string(prefix) + line + "\n";
    return out;
  };
  const std::string note = "> [!note] Links to read\n" + table("> ", "Callout") + "\n" +
                           "- first level\n  - second level\n    - third level item\n\n" + table("      ", "Item") +
                           "\n" + "> A plain quote holding a table.\n>\n" + table("> ", "Quote") + "\nEnd.\n";
  open_note(note);
  // Opened at 980 px, then as the window is resized: the room stays the
  // column's down to 749 px, and narrows below.
  for (const int width : {900, 1400, 700}) {
    SCOPED_TRACE(::testing::Message() << width << " px");
    resize(width);
    const test::Image image = shoot();
    const auto x_of = [&](std::string_view text) { return cell(find(text)).x; };
    const int margin = x_of("End.");
    ASSERT_EQ(margin, view_private(window->view).left_margin);
    const int column_right = margin + gtk_widget_get_width(GTK_WIDGET(window->view)) - 2 * margin;
    const struct {
      std::string_view holder, text;
      int right;  // the holder's right edge: a callout's text stops 16 px before its box's
      bool bar;
    } holders[] = {
        {"Callout", "Links to read", column_right - 16, true},
        {"Item", "third level item", column_right, false},
        {"Quote", "A plain quote", column_right, false},
    };
    for (const auto& h : holders) {
      SCOPED_TRACE(h.holder);
      const std::string name = std::string(h.holder) + " name", row = std::string(h.holder) + " row";
      const int left = x_of(h.text);
      EXPECT_EQ(x_of(name), left);
      EXPECT_EQ(x_of(row), left);
      const auto [y0, y1] = table_rows(name);
      // Left of the holder's text only the callout's bar, at the margin (and
      // the current-block bar 18 px left of it).
      EXPECT_EQ(test::lit_columns(image, y0, y1, margin - 16, margin).first, margin);
      EXPECT_EQ(test::lit_columns(image, y0, y1, h.bar ? margin + 2 : 0, left).first, left);
      const int last = test::lit_columns(image, y0, y1, left).second;
      EXPECT_LT(last, h.right);
      EXPECT_GT(last, h.right - 120);  // the words reach across the room
    }
  }
}

// Italic inline code lost the top right of its last letter ("build" read
// "buila"): the letter leans past its cell, and the box colour of the narrow
// space after it was painted over it. Code in italic text is drawn as the
// same code in plain text, inside its box, at every width.
TEST_F(ReadingLayout, CodeInItalicTextIsDrawnWholeInsideItsBox) {
  open_note("Plain: `build`, `fold`, `lint.configs.recommended` once.\n\n"
            "*Emphasis: `build`, `fold`, `lint.configs.recommended` once.*\n\n"
            "> Quote: `build`, `fold`, `lint.configs.recommended` once.\n\n"
            "Mixed *Add `lint.configs.recommended` once* and _`fold`_.\n");
  // The code's box: its padding spaces and the text between them, on its line.
  const auto box = [&](std::string_view line, std::string_view code) {
    GtkTextIter from = find(line), at, end;
    EXPECT_TRUE(gtk_text_iter_forward_search(&from, std::string(code).c_str(), GtkTextSearchFlags(0), &at, &end,
                                             nullptr));
    gtk_text_iter_backward_char(&at);  // the space before
    const GdkRectangle a = cell(at), b = cell(end);
    EXPECT_EQ(a.y, b.y) << code;
    return GdkRectangle{a.x, a.y, b.x + b.width - a.x, a.height};
  };
  for (const int width : {900, 1400}) {
    SCOPED_TRACE(width);
    gtk_window_set_default_size(GTK_WINDOW(window->window), width, 1040);
    EXPECT_TRUE(test::wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window->window)) == width; }));
    EXPECT_TRUE(wait_for_rest());
    std::filesystem::remove(dir / "s.png");
    const test::Image image = shoot();
    ASSERT_EQ(image.width(), width);
    for (std::string_view code : {"build", "fold", "lint.configs.recommended"}) {
      const GdkRectangle plain = box("Plain:", code);
      for (std::string_view line : {"Emphasis:", "Quote:", "Mixed"}) {
        if (line == "Mixed" && code == "build") continue;
        SCOPED_TRACE(std::string(line) + " " + std::string(code));
        const GdkRectangle r = box(line, code);
        ASSERT_EQ(r.width, plain.width);
        ASSERT_EQ(r.height, plain.height);
        // All of the code's ink stands inside its box: its first and last columns are the box alone.
        EXPECT_EQ(image.count(theme.surface_2, r.y, r.y + r.height, r.x, r.x + 1), r.height);
        EXPECT_EQ(image.count(theme.surface_2, r.y, r.y + r.height, r.x + r.width - 1, r.x + r.width), r.height);
        EXPECT_EQ(channels_apart(image, r, plain), 0) << "drawn unlike the same code in plain text";
      }
    }
  }
}

// Inline code in an italic table cell leaned and lost ink ("PhotoLibrary"
// read "PhotoLıbrary", the dot of its "i" gone) in a table at the top, in a
// callout and in a quote, where the same code in a paragraph stood whole. It
// is drawn as the same code in a plain cell, its box as wide and as high.
TEST_F(ReadingLayout, CodeInItalicTableCellsIsDrawnAsInPlainCells) {
  const auto table = [](std::string_view prefix, std::string_view cell) {
    std::string out;
    for (const std::string& line : {std::string("| Where | Note |"), std::string("|---|---|"),
                                    "| Row | " + std::string(cell) + " |"})
      out += std::string(prefix) + line + "\n";
    return out;
  };
  const std::string code = "`Contacts`, `PhotoLibrary` and `Notifications`";
  open_note(table("", "Plain for iOS " + code) + "\n" + table("", "*Top for iOS " + code + "*") + "\n" +
            "> [!note] Callout\n" + table("> ", "*Callout for iOS " + code + "*") + "\n" + "> A quote.\n>\n" +
            table("> ", "*Quote for iOS " + code + "*") + "\nEnd.\n");
  // The code's box: its first character's cell to its last's.
  const auto box = [&](std::string_view words, std::string_view text) {
    GtkTextIter from = find(words), at, end;
    EXPECT_TRUE(gtk_text_iter_forward_search(&from, std::string(text).c_str(), GtkTextSearchFlags(0), &at, &end,
                                             nullptr));
    gtk_text_iter_backward_char(&end);
    const GdkRectangle a = cell(at), b = cell(end);
    EXPECT_EQ(a.y, b.y) << text;
    return GdkRectangle{a.x, a.y, b.x + b.width - a.x, a.height};
  };
  for (const int width : {1000, 1400}) {
    SCOPED_TRACE(::testing::Message() << width << " px");
    resize(width);
    const test::Image image = shoot();
    ASSERT_EQ(image.width(), width);
    for (std::string_view text : {"Contacts", "PhotoLibrary", "Notifications"}) {
      const GdkRectangle plain = box("Plain for", text);
      for (std::string_view words : {"Top for", "Callout for", "Quote for"}) {
        SCOPED_TRACE(std::string(words) + " " + std::string(text));
        const GdkRectangle r = box(words, text);
        ASSERT_EQ(r.width, plain.width);
        ASSERT_EQ(r.height, plain.height);
        EXPECT_EQ(channels_apart(image, r, plain), 0) << "drawn unlike the same code in a plain cell";
      }
    }
  }
}

// Where the reading font is missing, bold text is drawn in the fallback
// family's bold face; it was emboldened once more on top, and the dot of an
// "i" ran into its stem ("Tlling wlndow" for "Tiling window"). In every bold
// style, at the usual and a large text size, an "i" is a dot and a stem, as
// in plain text.
TEST_F(ReadingLayout, BoldTextKeepsTheDotOfAnI) {
  open_note("Plain i text.\n\n## Second i heading\n\n### Third i heading\n\n#### Fourth i heading\n\n"
            "Some **bold i run** and ***bolder i run*** here.\n\n"
            "| Header i cell | Other |\n|---|---|\n| **Bold i cell** | x |\n\n"
            "> [!note] Callout i title\n> Inside **callout i bold** text.\n");
  for (const int size : {100, 200}) {
    SCOPED_TRACE(::testing::Message() << "text size " << size);
    const std::string sheet = build_app_css(app->theme, size);
    gtk_css_provider_load_from_data(css, sheet.c_str(), -1);
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());
    const test::Image image = shoot();
    for (std::string_view words : {"Plain i", "Second i", "Third i", "Fourth i", "bold i", "bolder i", "Header i",
                                   "Bold i", "Callout i", "callout i"}) {
      SCOPED_TRACE(words);
      GtkTextIter i = find(words);
      gtk_text_iter_forward_chars(&i, static_cast<int>(words.size()) - 1);
      GdkRectangle box = cell(i);
      // Half a cell more on each side, within the spaces: a slanted dot leans right.
      box.x -= box.width / 2;
      box.width *= 2;
      ASSERT_LE(box.y + box.height, image.height());
      EXPECT_EQ(test::ink_pieces(image, box), 2);
    }
  }
}

// The current-block bar stood left of a table wider than the column while
// the table's header row was on screen; scrolled so that the header was
// above the top, it jumped to the margin, through the first column. It stays
// left of the table.
TEST_F(ReadingLayout, BlockBarStaysLeftOfAWideTableScrolledPastItsHeader) {
  std::string rows = "| Name | Address | What it says | Status |\n|---|---|---|---|\n";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    rows += "| Row " + n + " | https://example.com/docs/alpha/getting-started/page-" + n +
            " | A sentence long enough to make this table wider than the text column, number " + n + ". | open |\n";
  }
  open_note("# A long table\n\nA paragraph before the table.\n\n" + rows + "\nAfter the table.\n");
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  ASSERT_TRUE(gtk_widget_has_focus(GTK_WIDGET(window->view)));
  select_block(window->view, 2);
  const int margin = view_private(window->view).left_margin;
  const int table = cell(find("Row 30")).x;
  ASSERT_LT(table, margin - 40);  // wider than the column, centred in the view
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(window->view));
  GdkRectangle row;
  const GtkTextIter tenth = find("Row 10");
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &tenth, &row);
  for (const double scroll : {0.0, static_cast<double>(row.y)}) {  // the header on screen, then above the top
    SCOPED_TRACE(::testing::Message() << "scrolled to " << scroll);
    gtk_adjustment_set_value(v, scroll);
    EXPECT_TRUE(wait_for_frame());
    EXPECT_EQ(cell(find("Name")).y < 0, scroll > 0);
    const test::Image image = shoot();
    const int y = cell(find("Row 12")).y;
    // The bar, in the accent colour, left of the table's first column and nowhere else.
    EXPECT_EQ(image.count(theme.accent, y, y + 20, table - 18, table - 16), 2 * 20);
    EXPECT_EQ(image.count(theme.accent, y, y + 20, table - 16, image.width()), 0);
  }
}

// The current-block bar left the table's left for the margin, through the
// first column, wherever the top of the view fell in the space below a
// row's text (the header's too): between the rows of a table whose first
// column wraps, and of one whose rows don't. Swept a few pixels at a time
// from the header down past two rows, it holds left of the table.
TEST_F(ReadingLayout, BlockBarHoldsLeftOfATableWhereverTheTopFalls) {
  std::string links = "| Rule | What it checks | Config | Since |\n|---|---|---|---|\n";
  std::string options = "| Option | Type | Default | What it does |\n|---|---|---|---|\n";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    links += "| [commands/no-plugin-name-in-command-name-" + n + "](docs/rules/x" + n +
             ".md) | Disallows the plugin's name in a command's name: the folder already gives it, and repeating "
             "it makes every command longer to type | recommended | v1." + n + " |\n";
    options += "| extended\\|TimeOut" + n + " | integer | 30 | How long the extended mode waits for an answer, "
               "in seconds |\n";
  }
  const struct {
    std::string_view name;
    std::string note;
    std::string_view probe;  // text in a row below the header
    int lines;               // the lines of each row
    std::vector<int> widths;
  } cases[] = {
      {"a first column that wraps", "# Rules\n\n" + links + "\nAfter.\n", "v1.10", 3, {980}},
      {"rows that don't wrap", "# Options\n\n" + options + "\nAfter.\n", "TimeOut10", 1, {1000, 1400}},
  };
  auto* tv = GTK_TEXT_VIEW(window->view);
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(window->view));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_note(c.note);
    for (const int width : c.widths) {
      SCOPED_TRACE(::testing::Message() << width << " px");
      resize(width);
      gtk_widget_grab_focus(GTK_WIDGET(window->view));
      ASSERT_TRUE(gtk_widget_has_focus(GTK_WIDGET(window->view)));
      select_block(window->view, 1);
      GtkTextIter row = find(c.probe);
      gtk_text_iter_set_line_offset(&row, 0);
      GtkTextIter next = row;
      int lines = 1;
      while (gtk_text_iter_forward_line(&next) && !gtk_text_iter_has_tag(&next, lookup_tag(*window->tags, "row_top")))
        ++lines;
      ASSERT_EQ(lines, c.lines);
      gtk_adjustment_set_value(v, 0);
      EXPECT_TRUE(wait_for_frame());
      const int table = cell(row).x;
      ASSERT_LT(table, view_private(window->view).left_margin - 40);  // wider than the column, centred
      // From the header at the top, over two rows and more, 3 pixels at a time.
      GdkRectangle from;
      const GtkTextIter header = block_iters(window->view, 1)->first;
      gtk_text_view_get_iter_location(tv, &header, &from);
      for (int scroll = from.y; scroll < from.y + 160; scroll += 3) {
        SCOPED_TRACE(::testing::Message() << "scrolled to " << scroll);
        gtk_adjustment_set_value(v, scroll);
        EXPECT_TRUE(wait_for_frame());
        ASSERT_EQ(gtk_adjustment_get_value(v), scroll);
        const test::Image image = shoot();
        // Rows of the view inside the table: the bar, a whole column of the
        // accent, stands left of the table's first column and nowhere else.
        const int y0 = 200, y1 = 700;
        std::vector<int> bar;
        for (int x = 0; x < image.width(); ++x)
          if (image.count(theme.accent, y0, y1, x, x + 1) == y1 - y0) bar.push_back(x);
        EXPECT_EQ(bar, (std::vector<int>{table - 18, table - 17}));
      }
    }
  }
}

}  // namespace
}  // namespace vesk
