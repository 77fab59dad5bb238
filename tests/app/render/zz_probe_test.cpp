/*
 * Builds a note of one hundred identical Markdown chunks and walks its buffer from one tag toggle
 * to the next, counting the toggles under each tag's name. It prints the totals and the averages
 * per chunk, and checks nothing.
 */
#include <gtest/gtest.h>
#include <map>
#include <cstdio>
#include "app/render/render_fixture.hpp"
namespace vesk::test {
TEST(ZZProbe, Toggles) {
  std::string chunk =
      "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Wiki link]] and `code`.\n\n"
      "- [ ] a task\n- [x] a done task\n  - nested item\n\n"
      "> [!note] Callout\n> body text\n\n```python\ndef f(x):\n    return x * 2\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  std::string note; for (int i = 0; i < 100; ++i) note += chunk;
  Rendered r(note);
  std::map<std::string, int> count; int anon = 0, total = 0;
  std::map<GtkTextTag*, std::string> names;
  for (auto& [n, t] : r.tags->by_name) names[t.get()] = n;
  GtkTextIter it; gtk_text_buffer_get_start_iter(r.buffer, &it);
  // The body runs before the first move because the search for the next toggle skips those at the
  // iterator's own place, so tags opening at offset 0 would be missed.
  do {
    GSList* on = gtk_text_iter_get_toggled_tags(&it, TRUE);
    GSList* off = gtk_text_iter_get_toggled_tags(&it, FALSE);
    // A run counts twice, once where it opens and once where it closes: a tag with one run in each
    // chunk prints as 2.0.
    for (GSList* l = on; l; l = l->next) { ++total; auto f = names.find((GtkTextTag*)l->data); if (f == names.end()) ++anon; else ++count[f->second]; }
    for (GSList* l = off; l; l = l->next) { ++total; auto f = names.find((GtkTextTag*)l->data); if (f == names.end()) ++anon; else ++count[f->second]; }
    g_slist_free(on); g_slist_free(off);
  } while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr));
  std::printf("chars %d total toggles %d per chunk %.1f anon %d table size %d\n", gtk_text_buffer_get_char_count(r.buffer), total, total/100.0, anon, gtk_text_tag_table_get_size(r.table));
  for (auto& [n, c] : count) std::printf("%6.1f %s\n", c/100.0, n.c_str());
  std::printf("--- one chunk text:\n%s\n", r.text.substr(r.text.size()/2, 400).c_str());
}
}
