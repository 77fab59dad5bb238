// A sweep over real notes: for every word of every block, a click on the
// word's first or last character puts the caret on that character's own byte
// of the block's source. Every miss is reported.
//
// Which source bytes a rendered word stands for is known without the mapping
// when the word occurs as often in the block's source as in its rendering:
// then the k-th rendered occurrence is the k-th written one. Other words (a
// link's label that repeats its address, an entity shown as its character)
// are left out, and counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/edit/edit_text.hpp"
#include "app/render/source_map.hpp"
#include "core/unicode.hpp"
#include "render_fixture.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::Rendered;

struct Note {
  std::string name;
  std::string text;
};

bool is_word_char(char32_t c) { return c == U'_' || g_unichar_isalnum(c); }

// The words of a text: (byte offset, word).
std::vector<std::pair<std::size_t, std::string>> words_of(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_word_char(decode_utf8(text, next))) {
      i = next;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size()) {
      next = i;
      if (!is_word_char(decode_utf8(text, next))) break;
      i = next;
    }
    out.emplace_back(start, std::string(text.substr(start, i - start)));
  }
  return out;
}

// Around byte `at` of a text, with a caret mark there, on one line.
std::string context(const std::string& text, std::size_t at) {
  at = std::min(at, text.size());
  const std::size_t from = char_boundary_before(text, at > 24 ? at - 24 : 0);
  const std::size_t to = char_boundary_before(text, at + 24);
  std::string s = text.substr(from, at - from) + "\u2038" + text.substr(at, to - at);
  for (char& c : s)
    if (c == '\n') c = '|';
  return s;
}

// The examples of a conformance file (its fenced "example" blocks), each as a note of its own.
std::vector<std::string> examples(const fs::path& path) {
  const std::string fence(32, '`');
  std::vector<std::string> out;
  const std::string text = test::read_file(path);
  for (std::size_t pos = 0; (pos = text.find(fence + " example\n", pos)) != std::string::npos;) {
    const std::size_t start = text.find('\n', pos) + 1;
    const std::size_t dot = text.find("\n.\n", start - 1);
    if (dot == std::string::npos) break;
    std::string md = dot + 1 == start ? std::string() : text.substr(start, dot + 1 - start);
    for (std::size_t a; (a = md.find("\u2192")) != std::string::npos;) md.replace(a, 3, "\t");
    out.push_back(std::move(md));
    pos = dot;
  }
  return out;
}

std::vector<Note> notes() {
  const fs::path src = test::source_dir();
  std::vector<Note> out;
  for (const fs::path& folder : {src / "demo", src / "tests/app/render/notes"})
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.path().extension() == ".md") out.push_back({e.path().filename().string(), test::read_file(e.path())});
  out.push_back({"README.md", test::read_file(src / "README.md")});
  // A long documentation note as people write them: the CommonMark spec itself.
  out.push_back({"commonmark spec.txt", test::read_file(src / "deps/node_modules/commonmark-spec/spec.txt")});
  for (const auto& e : fs::directory_iterator(src / "tests/markdown/examples")) {
    int i = 0;
    for (std::string& md : examples(e.path()))
      out.push_back({e.path().filename().string() + " example " + std::to_string(++i), std::move(md)});
  }
  // The readme with Windows line ends.
  std::string crlf;
  for (char c : test::read_file(src / "tests/app/render/notes/readme.md")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  out.push_back({"readme.md, CRLF", crlf});
  // A crowded paragraph shown on several lines, and a list after it.
  std::string crowded;
  for (int i = 0; i < 2500; ++i) crowded += "`k" + std::to_string(i) + "` v" + std::to_string(i) + " ";
  out.push_back({"crowded", crowded + "\nshort tail line here\n\n- one item after it\n"});
  return out;
}

TEST(ClickSourceOffsetSweep, EveryWordOfEveryBlockOfRealNotes) {
  std::vector<std::string> misses;
  std::size_t checked = 0, left_out = 0;
  for (const Note& note : notes()) {
    Rendered r(note.text);
    GtkTextTag* hidden = lookup_tag(*r.tags, "hidden");
    for (std::size_t bi = 0; bi < r.doc.blocks.size(); ++bi) {
      const Block& b = r.doc.blocks[bi];
      if (b.buffer_end < b.buffer_start) continue;
      // The block's visible characters with their buffer offsets.
      std::string shown;
      std::vector<std::int32_t> offset_of_byte;
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_offset(r.buffer, &it, b.buffer_start);
      for (std::int32_t o = b.buffer_start; o <= b.buffer_end; ++o, gtk_text_iter_forward_char(&it)) {
        if (gtk_text_iter_has_tag(&it, hidden)) continue;
        char buf[6];
        const int n = g_unichar_to_utf8(gtk_text_iter_get_char(&it), buf);
        shown.append(buf, static_cast<std::size_t>(n));
        offset_of_byte.insert(offset_of_byte.end(), static_cast<std::size_t>(n), o);
      }
      const std::string source = block_edit_text(note.text, b.source_start, b.source_end).initial_text;
      std::map<std::string, std::vector<std::size_t>> written;
      for (auto& [at, word] : words_of(source)) written[word].push_back(at);
      const auto rendered = words_of(shown);
      std::map<std::string, std::size_t> rendered_count, seen;
      for (const auto& [at, word] : rendered) ++rendered_count[word];
      for (const auto& [at, word] : rendered) {
        const std::size_t k = seen[word]++;
        const auto found = written.find(word);
        if (found == written.end() || found->second.size() != rendered_count[word]) {
          ++left_out;
          continue;
        }
        const std::size_t want = found->second[k];
        // The first character, and the last.
        std::size_t last = word.size();
        while (last > 0 && (static_cast<unsigned char>(word[last - 1]) & 0xC0) == 0x80) --last;
        last = last > 0 ? last - 1 : 0;
        for (const std::size_t into : {std::size_t{0}, last}) {
          ++checked;
          const std::size_t got = click_source_offset(r.buffer, r.doc, note.text, bi, offset_of_byte[at + into]);
          if (got == want + into) continue;
          const std::string first_line = source.substr(0, std::min<std::size_t>(source.find('\n'), 40));
          misses.push_back(note.name + ", block " + std::to_string(bi) + " \u00ab" + first_line + "\u00bb: \u00ab" +
                           word + "\u00bb #" + std::to_string(k + 1) + (into ? " (last character)" : "") +
                           "\n    wanted \u00ab" + context(source, want + into) + "\u00bb\n    got    \u00ab" +
                           context(source, got) + "\u00bb");
        }
      }
    }
  }
  std::string report;
  for (std::size_t i = 0; i < misses.size() && i < 300; ++i) report += misses[i] + "\n";
  if (misses.size() > 300) report += "... and " + std::to_string(misses.size() - 300) + " more\n";
  EXPECT_TRUE(misses.empty()) << misses.size() << " of " << checked << " clicks missed:\n" << report;
  std::cout << checked << " clicks checked, " << left_out << " words left out\n";
}

}  // namespace
}  // namespace vesk
