/*
 * Feeds argument lists to scan_arguments and checks which of its three results comes back: a reply
 * with an exit status and text, an action such as Quit, or the collected options. The cases fix
 * the order in which arguments take effect, what counts as a file, and how numbers out of range
 * are treated.
 */
#include <gtest/gtest.h>

#include "app/shell/command_options.hpp"

namespace vesk {
namespace {

using Args = std::vector<std::string>;

// Passes 1000 as the scan's second argument, the value t0 takes when --bench comes without --t0=.
// Any other kind of result is recorded as a failure and default options are returned, so the
// calling test carries on.
CommandOptions options_of(const Args& args) {
  ScanResult r = scan_arguments(args, 1000);
  EXPECT_TRUE(std::holds_alternative<CommandOptions>(r)) << (args.empty() ? "" : args[0]);
  return std::holds_alternative<CommandOptions>(r) ? std::get<CommandOptions>(r) : CommandOptions{};
}

TEST(ArgumentScan, ImmediateAnswersEndTheScan) {
  const std::string unknown = "vesk: unknown option --frob\n" + std::string(USAGE_TEXT);
  const std::string needs_task = "vesk: -t needs the task's text, like  vq -t \"buy milk\"\n";
  // The first argument that settles the answer wins: -h before --frob gives the usage text with
  // status 0, while --frob on its own gives 2. A task of blanks counts as missing, the no-break
  // space included.
  struct Case {
    Args args;
    ImmediateReply reply;
  } cases[] = {
      {{"a.md", "--help"}, {0, std::string(USAGE_TEXT)}},
      {{"-h", "--frob"}, {0, std::string(USAGE_TEXT)}},
      {{"-V"}, {0, "vesk 0.1.0\n"}},
      {{"--frob", "a.md"}, {2, unknown}},
      {{"--"}, {2, "vesk: unknown option --\n" + std::string(USAGE_TEXT)}},
      {{"--task=x"}, {2, "vesk: unknown option --task=x\n" + std::string(USAGE_TEXT)}},
      {{"-t"}, {2, needs_task}},
      {{"a.md", "--task", " \t\u00a0"}, {2, needs_task}},
  };
  for (const auto& c : cases) {
    ScanResult r = scan_arguments(c.args, 0);
    ASSERT_TRUE(std::holds_alternative<ImmediateReply>(r)) << c.args[0];
    EXPECT_EQ(std::get<ImmediateReply>(r), c.reply) << c.args[0];
  }
  EXPECT_EQ(USAGE_TEXT.size(), 1326u);
  EXPECT_EQ(std::get<ImmediateAction>(scan_arguments({"a.md", "--quit", "--frob"}, 0)), ImmediateAction::Quit);
  EXPECT_EQ(std::get<ImmediateAction>(scan_arguments({"--check", "-h"}, 0)), ImmediateAction::Check);
}

TEST(ArgumentScan, OptionsAndFiles) {
  CommandOptions o = options_of({"-e", "--today", "--service", "--settings", "-", "+", "-x", "", "+12", "a.md"});
  EXPECT_TRUE(o.edit && o.today && o.service && o.settings);
  // An unknown option with one dash is kept as a file, unlike one with two, and so are a bare plus
  // sign and an empty argument. Only +12 is taken out, as the line.
  EXPECT_EQ(o.files, (Args{"-", "+", "-x", "", "a.md"}));
  EXPECT_EQ(o.line, 12u);
  EXPECT_FALSE(o.bench());

  // This number is above UINT64_MAX, so no line is set, but the argument is still used up and does
  // not become a file.
  EXPECT_EQ(options_of({"+99999999999999999999", "x.md"}).line, std::nullopt);
  EXPECT_EQ(options_of({"+99999999999999999999", "x.md"}).files, Args{"x.md"});
  EXPECT_EQ(options_of({"+18446744073709551615"}).line, UINT64_MAX);

  // The task takes the next argument whatever it is; a later one wins.
  o = options_of({"-t", "--today", "--task", "  milk  "});
  // The first -t took --today as its text, so today stays unset; the later task replaced it and
  // lost its outer spaces.
  EXPECT_EQ(o.task, "milk");
  EXPECT_FALSE(o.today);

  EXPECT_EQ(options_of({"--script", "steps", "a.md"}).script_steps, "steps");
  EXPECT_EQ(options_of({"--script", "--help"}).script_steps, "--help");
  // A last --script with nothing after it clears the steps given earlier.
  EXPECT_EQ(options_of({"--script", "steps", "--script"}).script_steps, std::nullopt);
}

TEST(ArgumentScan, BenchTimes) {
  CommandOptions o = options_of({"--bench", "a.md"});
  EXPECT_EQ(o.t0, 1000);
  EXPECT_EQ(o.tmain, std::nullopt);
  o = options_of({"--t0=5", "--bench", "--tmain=-7", "a.md"});
  EXPECT_EQ(o.t0, 5);
  EXPECT_EQ(o.tmain, -7);
  // A malformed --t0= clears an earlier --bench: not bench mode.
  EXPECT_FALSE(options_of({"--bench", "--t0=x", "a.md"}).bench());
  EXPECT_FALSE(options_of({"--t0=", "a.md"}).bench());
  // One more than the largest signed 64-bit value, so it is dropped rather than wrapped.
  EXPECT_EQ(options_of({"--tmain=9223372036854775808"}).tmain, std::nullopt);
}

}  // namespace
}  // namespace vesk
