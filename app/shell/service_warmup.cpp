// The service's warm-up: everything the first real window would otherwise do
// for the first time, done before any request arrives.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "app/gobj.hpp"
#include "app/render/render.hpp"
#include "app/shell/service.hpp"
#include "app/style/tag_colours.hpp"
#include "app/style/tags.hpp"

namespace vesk {

// Front matter, three heading levels, inline styles, tasks, a list, a
// callout, a code block, a table and every ASCII glyph.
const std::string_view SAMPLE_NOTE =
    "---\n"
    "type: note\n"
    "tags: [warm]\n"
    "---\n"
    "# Heading\n"
    "## Second\n"
    "### Third\n"
    "Body text with **bold**, *italic*, `code`, ==highlight==, #tag and a [[wikilink]].\n"
    "\n"
    "- [x] done\n"
    "- [ ] open\n"
    "- bullet\n"
    "\n"
    "> [!note] Callout\n"
    "> body\n"
    "\n"
    "```bash\n"
    "# comment\n"
    "vesk --today \"$HOME\" | wc -l\n"
    "```\n"
    "\n"
    "\n"
    "| Name | Note |\n"
    "|---|--:|\n"
    "| **Bold** *it* | `code` and [[link]] |\n"
    "\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 "
    ".,:;!?()[]{}<>/\\|-_=+*&^%$#@~`'\"\n";

namespace {

// Lays out the sample in both families and three styles and renders one frame.
void draw_fonts(GtkWidget* window, GtkWidget* view, const Theme& theme) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (!renderer) return;
  GdkRGBA colour{0, 0, 0, 1};
  if (!gdk_rgba_parse(&colour, theme.text.c_str())) colour = GdkRGBA{0, 0, 0, 1};
  GtkSnapshot* snapshot = gtk_snapshot_new();
  const std::string note(SAMPLE_NOTE);
  for (const char* family : {"iA Writer Quattro S", "monospace"}) {
    for (const char* style : {"", " Bold", " Italic"}) {
      const auto layout = Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(view, note.c_str()));
      const std::string spec = std::string(family) + style + " 17px";
      const Owned<PangoFontDescription, pango_font_description_free> font(
          pango_font_description_from_string(spec.c_str()));
      pango_layout_set_font_description(layout.get(), font.get());
      gtk_snapshot_append_layout(snapshot, layout.get(), &colour);
    }
  }
  // Rendered once for the warm-up, then dropped.
  if (const Owned<GskRenderNode, gsk_render_node_unref> node{gtk_snapshot_free_to_node(snapshot)})
    Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), nullptr));
}

}  // namespace

void warm_up(const AppState& app) {
  const gint64 start = g_get_monotonic_time();
  const auto table = Ref<GtkTextTagTable>::adopt(gtk_text_tag_table_new());
  const auto tags = build_tag_set(table.get());
  apply_theme_to_tags(*tags, app.theme);
  const auto buffer = Ref<GtkTextBuffer>::adopt(gtk_text_buffer_new(table.get()));
  (void)render_markdown(buffer.get(), *tags, SAMPLE_NOTE);

  GtkWidget* view = gtk_text_view_new_with_buffer(buffer.get());
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  GtkWidget* window = GTK_WIDGET(
      g_object_new(GTK_TYPE_WINDOW, "default-width", 980, "default-height", 1040, "child", view, nullptr));
  gtk_widget_add_css_class(window, "vesk");
  gtk_widget_realize(window);
  int minimum = 0, natural = 0;
  gtk_widget_measure(view, GTK_ORIENTATION_VERTICAL, 980, &minimum, &natural, nullptr, nullptr);
  draw_fonts(window, view, app.theme);

  std::fprintf(stderr, "vesk: service ready in %.1f ms\n", static_cast<double>(g_get_monotonic_time() - start) / 1000.0);
  // Destroyed once the main loop is idle: destroyed at once, the realised but
  // never shown window leaves a layout handler on its frame clock that then
  // runs on freed memory.
  std::shared_ptr<GWeakRef> weak(g_new0(GWeakRef, 1), [](GWeakRef* r) {
    g_weak_ref_clear(r);
    g_free(r);
  });
  g_weak_ref_init(weak.get(), window);
  add_idle(G_PRIORITY_LOW, [weak] {
    if (const auto w = Ref<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(weak.get()))))
      gtk_window_destroy(w.get());
    return false;
  });
}

}  // namespace vesk
