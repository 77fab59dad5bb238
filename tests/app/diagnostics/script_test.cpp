// The steps file, the step arguments and the log line of scripted runs.
#include "app/diagnostics/script.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ScriptSteps, SkipsBlanksAndCommentsAndTrims) {
  // Blanks around a line don't count: the tab before "#" still leaves a comment, and the "\r" of a
  // CRLF line goes. Spaces inside a step stay, and the last step needs no line break.
  EXPECT_EQ(script_steps("# intro\n\n  key ctrl k  \r\n\t# indented comment\ntype  two spaces\nshot end"),
            (std::vector<std::string>{"key ctrl k", "type  two spaces", "shot end"}));
  EXPECT_TRUE(script_steps("# only\n\n   \n").empty());
  // Each call moves the view past the line it returns, skipping blank lines on the way, so these
  // three calls depend on their order.
  std::string_view text = "a\n\nb\n";
  EXPECT_EQ(next_script_line(text), "a");
  EXPECT_EQ(next_script_line(text), "b");
  EXPECT_EQ(next_script_line(text), std::nullopt);
}

// An argument that isn't a whole number within guint gives the default of 200: 4294967295 is the
// largest 32-bit value and is kept, 4294967296 is one too many. A plus sign and leading zeros are
// accepted, a leading space is not.
TEST(ScriptSteps, WaitArgument) {
  const struct {
    std::string_view arg;
    guint ms;
  } cases[] = {
      {"", 200},   {"0", 0},    {"+50", 50},          {"50", 50},           {"-5", 200},
      {"abc", 200}, {"5ms", 200}, {"4294967295", 4294967295u}, {"4294967296", 200}, {"+", 200},
      {"00000000000050", 50},   {" 50", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_step_ms(c.arg), c.ms) << "\"" << c.arg << "\"";
}

TEST(ScriptSteps, ClickArguments) {
  EXPECT_EQ(click_args("10 20"), (ClickArgs{10, 20, 1}));
  EXPECT_EQ(click_args("10 20 2"), (ClickArgs{10, 20, 2}));
  EXPECT_EQ(click_args("10 x 20.5 2.9"), (ClickArgs{10, 20.5, 2}));  // words that aren't numbers are skipped
  // The third number is cut toward zero, so -3.7 gives -3, and 1e12 is held at the largest 32-bit
  // integer. Without a third number it is 1.
  EXPECT_EQ(click_args("1 2 -3.7"), (ClickArgs{1, 2, -3}));
  EXPECT_EQ(click_args("1 2 1e12"), (ClickArgs{1, 2, INT32_MAX}));
  EXPECT_EQ(click_args("10"), std::nullopt);
  EXPECT_EQ(click_args(""), std::nullopt);

  // A leading whole number counts only when it fits an int and text follows it. Otherwise the
  // whole argument is the text and the number is 1.
  EXPECT_EQ(clickon_args("2 Ticked task"), (std::pair<int, std::string>{2, "Ticked task"}));
  EXPECT_EQ(clickon_args("-1 x"), (std::pair<int, std::string>{-1, "x"}));
  EXPECT_EQ(clickon_args("Ticked task"), (std::pair<int, std::string>{1, "Ticked task"}));
  EXPECT_EQ(clickon_args("2"), (std::pair<int, std::string>{1, "2"}));
  EXPECT_EQ(clickon_args("99999999999 x"), (std::pair<int, std::string>{1, "99999999999 x"}));
}

TEST(ScriptSteps, NumbersIgnoreTheLocale) {
  EXPECT_EQ(parse_number("12.5"), 12.5);
  EXPECT_EQ(parse_number("-40"), -40);
  EXPECT_EQ(parse_number("2e1"), 20);
  for (std::string_view bad : {"", "1,5", "0x10", "nan", "inf", " 2", "2px", "."})
    EXPECT_EQ(parse_number(bad), std::nullopt) << bad;
  EXPECT_EQ(shortest_decimal(1000), "1000");
  EXPECT_EQ(shortest_decimal(12.5), "12.5");
  EXPECT_EQ(shortest_decimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortest_decimal(0), "0");
}

// The time is in microseconds: 1234567890123 is 1234567890.123 ms, which leaves 567890.1 after the
// modulo. Padding counts characters, not bytes: the quoted label has 13, so 15 spaces fill it to
// 28.
TEST(ScriptLog, LabelAndLine) {
  EXPECT_EQ(step_label(0, "key ctrl k"), "[1] key ctrl k");
  EXPECT_EQ(step_label(11, "type \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 and more text"),
            "[12] type \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 and mo");
  // Milliseconds modulo 1,000,000, nine columns with one decimal; the label padded to 28 characters.
  EXPECT_EQ(format_log_line(1234567890123, "[1] where \u201cx\u201d", "done"),
            " 567890.1 ms  [1] where \u201cx\u201d" + std::string(15, ' ') + " done\n");
  EXPECT_EQ(format_log_line(5000, "", "done"), "      5.0 ms                               done\n");
  // A long label pushes the message right instead of being cut.
  const std::string long_label = "[100] " + std::string(25, 'w');
  EXPECT_EQ(format_log_line(0, long_label, "m"), "      0.0 ms  " + long_label + " m\n");
}

}  // namespace
}  // namespace vesk
