/*
 * Checks what showing a text is estimated to cost, how much of it fits a budget, how available
 * memory is read from meminfo text, and what share of it a document may take. Budgets for the
 * fitting cases are worked out from the estimate itself, so they follow when its weights change.
 */
#include "app/window/document/memory_fit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// Adds whole pieces until the size is reached, so the result may run over by part of a piece. An
// empty piece would never end the loop.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(MemoryFit, ShortLinesAndStylesCostMoreThanTheirBytes) {
  // The same megabyte: short lines and dense styles are what GTK's buffer pays for.
  const std::size_t mb = 1u << 20;
  const std::uint64_t prose =
      estimate_shown_bytes(repeated("A sentence of ordinary prose that runs on for a while. ", mb) + "\n");
  const std::uint64_t y = estimate_shown_bytes(repeated("y\n", mb));
  const std::uint64_t styled = estimate_shown_bytes(repeated("**a** *b* `c` ", mb) + "\n");
  EXPECT_GT(y, prose * 10);
  EXPECT_GT(styled, prose * 3);
  EXPECT_EQ(estimate_shown_bytes(""), 0u);
}

TEST(MemoryFit, WhatFitsEndsAtALineEnd) {
  const std::string text = "y\ny\ny\nlast line without an end";
  const std::uint64_t line = estimate_shown_bytes("y\n");
  const std::uint64_t all = estimate_shown_bytes(text);
  // One byte short of everything drops the unfinished last line and keeps the three "y\n" before
  // it, 6 bytes. A budget of two lines and one byte more still gives two lines.
  struct Case {
    std::uint64_t budget;
    std::size_t bytes, lines;
    bool whole;
  } cases[] = {
      {all, text.size(), 4, true},
      {all - 1, 6, 3, false},
      {line * 2, 4, 2, false},
      {line * 2 + 1, 4, 2, false},
      {line - 1, 0, 0, false},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const MemoryFit fit = fit_in_memory(text, c.budget);
    EXPECT_EQ(fit.bytes, c.bytes) << c.budget;
    EXPECT_EQ(fit.lines, c.lines) << c.budget;
    EXPECT_EQ(fit.whole, c.whole) << c.budget;
    // The totals describe the whole text whatever the budget, and the last line counts without its
    // newline.
    EXPECT_EQ(fit.total_lines, 4u);
    EXPECT_EQ(fit.needed, all);
  }
}

// The figure is in kB, so 1 gives 1024 bytes. Another unit, no number or one too large for 64 bits
// gives no answer.
TEST(MemoryFit, TheMachineSaysWhatIsAvailable) {
  struct Case {
    const char* meminfo;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24589932 kB\nMemFree:         9000000 kB\nMemAvailable:   15728640 kB\n",
       15728640ull * 1024},
      {"MemAvailable: 1 kB", 1024},
      {"MemTotal:       24589932 kB\n", std::nullopt},  // a kernel too old to say
      {"MemAvailable:   lots kB\n", std::nullopt},
      {"MemAvailable:   12 MB\n", std::nullopt},
      {"MemAvailable:   99999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mem_available(c.meminfo), c.bytes) << c.meminfo;
}

TEST(MemoryFit, ATextReadAgainCountsTheDisplayItReplaces) {
  // Half of what is available once the display it replaces is freed.
  struct Case {
    std::uint64_t available, given_back, share;
  } cases[] = {
      {10000000, 0, 5000000},
      {5840000, 4160000, 5000000},
      {0, 0, 0},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX / 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(document_share(c.available, c.given_back), c.share) << c.available << " " << c.given_back;

  // 10000 lines shown took 4.2 MB of the 10 MB that was available.
  const std::string shown = repeated("y\n", 20000);
  const std::string grown = shown + "one more line\n";
  // Only EXPECTs follow, which do not leave the test, so the real reader is always put back at the
  // end.
  const AvailableMemory real = set_available_memory([] { return std::optional<std::uint64_t>(5840000); });
  // Half of 5.84 MB is 2.92 MB, too little for about 4.2 MB. With the old display's 4.16 MB given
  // back the share is 5 MB, which holds the text but not one twice as long.
  EXPECT_FALSE(fits_in_memory(grown));
  EXPECT_TRUE(fits_in_memory(grown, shown));
  EXPECT_FALSE(fits_in_memory(grown + shown, shown));
  set_available_memory(real);
}

}  // namespace
}  // namespace vesk
