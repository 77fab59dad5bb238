/*
 * Checks how a language name is chosen for a piece of code, and how the text of a buffer line is
 * read. One lookup takes the info string of a code fence, the other the first line of a script;
 * both return a name or nothing. The fence table is also walked as a whole, so its entries are
 * tested against the lookup that uses them. The line reader is tested on a real GTK buffer with
 * part of a line hidden.
 */
#include "app/highlight/language.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/style/tags.hpp"

namespace vesk {
namespace {

using Lang = std::optional<std::string_view>;

TEST(LanguageForFence, MapsInfoStringsToLanguageNames) {
  struct Case {
    std::string_view info;
    Lang want;
  };
  // The word ends at white space, a comma or an opening brace, and letter case is ignored:
  // "Rust,ignore" gives rust and "js{1,3}" is looked up as js. "{.python}" begins with the brace,
  // so no word is left and there is no language.
  const Case cases[] = {
      {"  TypeScript  ", "typescript"},
      {"Rust,ignore", "rust"},
      {"python {.numberLines}", "python"},
      {"js{1,3}", "javascript"},
      {"jsx", "javascript"},
      {"tsx", "tsx"},
      {"\u3000yaml\u00a0title", "yaml"},  // Unicode white space trims and cuts
      {"SHELLSESSION", "bash"},
      {"hyprlang", "conf"},
      {"patch", "diff"},
      {"h", "c"},
      {"c++", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"{.python}", std::nullopt},
      {"perl", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_for_fence(c.info), c.want) << c.info;
}

TEST(LanguageForFence, EveryWordGivesOneOfTheSeventeenNames) {
  std::set<std::string_view> names;
  for (const auto& [word, language] : FENCE_LANGUAGES) {
    // Each word must come back with its own entry's language. This fails for a word the lookup
    // can't reach, such as one in capitals, and for a word listed twice with different languages.
    EXPECT_EQ(language_for_fence(word), language) << word;
    names.insert(language);
  }
  // Many words share a language and the set keeps each name once, so this counts languages, not
  // table entries.
  EXPECT_EQ(names.size(), 17u);
}

TEST(LanguageFromShebang, ReadsTheInterpreterOfTheFirstLine) {
  struct Case {
    std::string_view text;
    Lang want;
  };
  // The directory and a trailing version are dropped, so /usr/bin/python3.12 gives python, while
  // 3.1 leaves no name at all. After env, options and NAME=value words are passed over, but a path
  // there is not shortened, which is why /usr/local/bin/python3 gives nothing. The #! must be the
  // very first two bytes.
  const Case cases[] = {
      {"#!/usr/bin/env -S python3 -u\nprint(1)\n", "python"},
      {"#!/usr/bin/env FOO=1 bash\n", "bash"},
      {"#!/bin/sh\n", "bash"},
      {"#! /usr/bin/zsh\n", "bash"},
      {"#!/usr/bin/python3.12\r\n", "python"},
      {"#!/usr/bin/lua5.4", "lua"},
      {"#!/usr/bin/env /usr/local/bin/python3\n", std::nullopt},
      {"#!/usr/bin/node\n", "javascript"},
      {"#!/usr/bin/env bun\n", "javascript"},
      {"#!/usr/bin/env deno run\n", "javascript"},
      {"#!/usr/bin/env\n", std::nullopt},
      {"#!/usr/bin/env -i\n", std::nullopt},
      {"#!/usr/bin/perl\n", std::nullopt},
      {"#!/opt/3.1\n", std::nullopt},
      {"#!", std::nullopt},
      {"#!   \n", std::nullopt},
      {"\n#!/bin/sh\n", std::nullopt},
      {"# !/bin/sh\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_from_shebang(c.text), c.want) << c.text;
}

TEST(LineTextAt, ReturnsTheWholeLineWithHiddenText) {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  auto tags = build_tag_set(table);
  GtkTextBuffer* buffer = gtk_text_buffer_new(table);
  gtk_text_buffer_set_text(buffer, "first\n> [!note]- Title ü\nlast", -1);
  // Hide the marker part of the folded callout title.
  GtkTextIter a, b;
  // Offsets count characters. The second line starts at 6, so 6 to 16 hides "> [!note]-" and
  // leaves " Title ü" visible.
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 6);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, 16);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(*tags, "hidden"), &a, &b);

  // Offset 18 is in the visible title and 6 is the first hidden character; both must give the full
  // line, hidden part included.
  EXPECT_EQ(line_text_at(buffer, 18), "> [!note]- Title ü");
  EXPECT_EQ(line_text_at(buffer, 6), "> [!note]- Title ü");
  EXPECT_EQ(line_text_at(buffer, 24), "> [!note]- Title ü");  // at the line break
  EXPECT_EQ(line_text_at(buffer, 0), "first");
  EXPECT_EQ(line_text_at(buffer, 27), "last");
  EXPECT_EQ(line_text_at(buffer, 29), "last");  // the end of the buffer
  g_object_unref(buffer);
  g_object_unref(table);
}

}  // namespace
}  // namespace vesk
