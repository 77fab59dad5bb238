// Renders notes into a buffer without a display: a tag set on a fresh table,
// text measured through a Pango context of the default font map.
#pragma once

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"

namespace vesk::test {

struct Rendered {
  GtkTextTagTable* table = nullptr;
  std::shared_ptr<TagSet> tags;
  GtkTextBuffer* buffer = nullptr;
  RenderedDoc doc;
  std::string text;  // the whole buffer, hidden text included

  Rendered() {
    table = gtk_text_tag_table_new();
    tags = build_tag_set(table);
    tags->pango_context =
        Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    buffer = gtk_text_buffer_new(table);
  }
  explicit Rendered(std::string_view note) : Rendered() { render(note); }
  ~Rendered() {
    release_buffer(buffer);
    tags.reset();
    g_object_unref(table);
  }
  Rendered(const Rendered&) = delete;
  Rendered& operator=(const Rendered&) = delete;

  void render(std::string_view note) {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    gtk_text_buffer_delete(buffer, &a, &b);
    doc = render_markdown(buffer, *tags, note);
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    text = t;
    g_free(t);
  }

  // Names of the named tags at character `offset`.
  std::set<std::string> tags_at(int offset) const {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
    std::set<std::string> names;
    for (const auto& [name, tag] : tags->by_name) {
      if (gtk_text_iter_has_tag(&it, tag.get())) names.insert(name);
    }
    return names;
  }
  bool has(int offset, std::string_view name) const {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
    return gtk_text_iter_has_tag(&it, lookup_tag(*tags, name));
  }
  // Character offset of the first occurrence of `needle` in the buffer text.
  int find(std::string_view needle, size_t from = 0) const {
    size_t at = text.find(needle, from);
    if (at == std::string::npos) return -1;
    return static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(at)));
  }
  // The buffer text between two character offsets, end exclusive.
  std::string slice(int start, int end) const {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    std::string s = t;
    g_free(t);
    return s;
  }
  // The visible text, hidden characters left out.
  std::string visible() const {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    std::string s = t;
    g_free(t);
    return s;
  }
};

}  // namespace vesk::test
