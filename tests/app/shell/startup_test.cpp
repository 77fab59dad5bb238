/*
 * Checks helpers used at start-up: the application id and flags, the timing arguments of a bench
 * run, text size steps, the test for a theme switch, and the fontconfig rules. The first tests are
 * plain calls over inputs and expected results. The fontconfig tests load fontconfig_rules() into
 * configs of their own, first to see what the rules write into a request, then to see which face a
 * full match returns. The latter takes its font files from the system through system_font_file, so
 * it needs DejaVu Sans in separate regular and bold files.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "app/shell/bench_args.hpp"
#include "app/shell/startup.hpp"
#include "app/shell/theme_watch.hpp"
#include "app/style/fontconfig_rule.hpp"

namespace vesk {
namespace {

TEST(ApplicationId, AnInvalidValueFallsBackToTheBuiltInId) {
  const std::string built_in = application_id(nullptr);
  EXPECT_EQ(built_in, "dev.vesk.Vesk");
  EXPECT_EQ(application_id("dev.vesk.Test.One"), "dev.vesk.Test.One");
  EXPECT_EQ(application_id("org.example.a-b_c.D9"), "org.example.a-b_c.D9");
  // Each value breaks the dotted form in its own way: empty, no dot, an empty element in the
  // middle, at the start or at the end, an element starting with a digit, a space, a letter
  // outside ASCII, and a byte that is not valid UTF-8.
  for (const char* bad : {"", "vesk", "dev..vesk", ".dev.vesk", "dev.vesk.", "dev.9vesk", "dev.vesk Test",
                          "dev.v\xC3\xA9sk", "dev.v\xFFsk"})
    EXPECT_EQ(application_id(bad), built_in) << bad;
}

TEST(ApplicationFlags, AScriptedRunIsAProcessOfItsOwn) {
  const auto unique = G_APPLICATION_HANDLES_COMMAND_LINE;
  // With G_APPLICATION_NON_UNIQUE, GApplication does not hand the command line to an instance that
  // already runs under the same id.
  const auto own = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE);
  EXPECT_EQ(application_flags({"vesk-app"}), unique);
  EXPECT_EQ(application_flags({"vesk-app", "a.md", "--service"}), unique);
  EXPECT_EQ(application_flags({"vesk-app", "--script", "steps", "a.md"}), own);
  // The option counts wherever it stands after the program's name, even last with no value behind
  // it.
  EXPECT_EQ(application_flags({"vesk-app", "a.md", "--script"}), own);
  EXPECT_EQ(application_flags({"--script"}), unique);  // the program's own name
  EXPECT_EQ(application_flags({}), unique);
}

TEST(BenchArgs, TimingArgumentsAreAddedOnce) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    const char* spawn;
    Args expected;
  };
  // Without --bench, or with a --t0 already there, the list stays as it is, and --tmain is left
  // out too. Otherwise a spawn time that parses in full becomes --t0. One that is unset, has no
  // digits ("+"), is one above INT64_MAX or has a trailing space gives way to the 77 passed in,
  // which is also --tmain.
  const Case cases[] = {
      {{"vesk-app", "--bench"}, nullptr, {"vesk-app", "--bench", "--t0=77", "--tmain=77"}},
      {{"vesk-app", "--bench"}, "-12", {"vesk-app", "--bench", "--t0=-12", "--tmain=77"}},
      {{"vesk-app", "--bench"}, "+", {"vesk-app", "--bench", "--t0=77", "--tmain=77"}},
      {{"vesk-app", "--bench"}, "9223372036854775808", {"vesk-app", "--bench", "--t0=77", "--tmain=77"}},
      {{"vesk-app", "--bench"}, "12 ", {"vesk-app", "--bench", "--t0=77", "--tmain=77"}},
      {{"vesk-app", "--bench", "--t0=5"}, "1", {"vesk-app", "--bench", "--t0=5"}},
      {{"vesk-app", "a.md"}, "1", {"vesk-app", "a.md"}},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    add_bench_timing(args, c.spawn, 77);
    EXPECT_EQ(args, c.expected) << (c.spawn ? c.spawn : "(unset)");
  }
  EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_i64("+9223372036854775807"), INT64_MAX);
  // Empty input gives no value rather than 0, so it can't pass for a real time.
  EXPECT_EQ(parse_i64(""), std::nullopt);
}

TEST(TextSize, StepsUpDownAndBack) {
  // A size between two steps goes to its neighbour: 105 becomes 100 going down and 110 going up.
  // At the ends 70 and 240 a further step changes nothing, and sizes outside them come back to the
  // nearer end (300 to 240, 50 to 70). Step 0 goes back to 100 from wherever it is.
  struct Case {
    std::uint32_t from;
    std::int32_t step;
    std::uint32_t to;
  } cases[] = {{100, 1, 110}, {240, 1, 240}, {70, -1, 70}, {105, -1, 100}, {105, 1, 110},
               {300, -1, 240}, {50, 1, 70},  {130, 5, 120}, {170, 0, 100}};
  for (const auto& c : cases) EXPECT_EQ(next_text_size(c.from, c.step), c.to) << c.from << " " << c.step;
}

TEST(ThemeWatch, OnlyFinishedChangesOfThemeNameCount) {
  EXPECT_TRUE(is_theme_switch(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT, "theme.name", ""));
  // A file written under a temporary name and then renamed shows up with the watched name as the
  // second one, so both names matter.
  EXPECT_TRUE(is_theme_switch(G_FILE_MONITOR_EVENT_RENAMED, "tmp.123", "theme.name"));
  EXPECT_TRUE(is_theme_switch(G_FILE_MONITOR_EVENT_MOVED_IN, "x", "theme.name"));
  // The name is right, but CHANGED can come while the file is still being written; the
  // CHANGES_DONE_HINT above is what counts.
  EXPECT_FALSE(is_theme_switch(G_FILE_MONITOR_EVENT_CHANGED, "theme.name", ""));
  EXPECT_FALSE(is_theme_switch(G_FILE_MONITOR_EVENT_CREATED, "colors.toml", ""));
}

// The rules pick the face by weight and slant for our family only.
TEST(Fontconfig, QuattroUsesRegularOrItalicAndSynthesisesBold) {
  // A config built this way holds no font files and none of the system's rules, so what changes in
  // a pattern below comes from our rules alone.
  FcConfig* config = FcConfigCreate();
  const std::string xml = fontconfig_rules();
  ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
  struct Case {
    const char* family;
    int weight, slant;
    const char* style;
    bool embolden;
  } cases[] = {
      {"iA Writer Quattro S", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "Regular", false},
      {"iA Writer Quattro S", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC, "Italic", false},
      {"iA Writer Quattro S", FC_WEIGHT_BOLD, FC_SLANT_ROMAN, "Regular", true},
      {"iA Writer Quattro S", 150, FC_SLANT_OBLIQUE, "Italic", true},
      {"DejaVu Sans", FC_WEIGHT_BOLD, FC_SLANT_ROMAN, nullptr, false},
  };
  for (const auto& c : cases) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.family));
    FcPatternAddInteger(p, FC_WEIGHT, c.weight);
    FcPatternAddInteger(p, FC_SLANT, c.slant);
    // Only the substitution runs here. No font is matched, so the test reads the request as the
    // rules rewrote it.
    FcConfigSubstitute(config, p, FcMatchPattern);
    // The string read into this belongs to the pattern, so it is compared before the pattern is
    // destroyed.
    FcChar8* style = nullptr;
    const bool has_style = FcPatternGetString(p, FC_STYLE, 0, &style) == FcResultMatch;
    EXPECT_EQ(has_style, c.style != nullptr) << c.family << c.weight;
    if (has_style && c.style) {
      EXPECT_STREQ(reinterpret_cast<char*>(style), c.style);
    }
    // FcPatternGetBool leaves its output alone when the property is absent, so this start value
    // stands for "not emboldened".
    FcBool embolden = FcFalse;
    FcPatternGetBool(p, FC_EMBOLDEN, 0, &embolden);
    EXPECT_EQ(embolden == FcTrue, c.embolden) << c.family << c.weight;
    FcPatternDestroy(p);
  }
  FcConfigDestroy(config);
}

// The file of the system's face for a pattern ("DejaVu Sans:weight=200").
std::string system_font_file(const char* pattern) {
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  // A null config means fontconfig's current one, here and in the match below. Both substitutions
  // have to be done before FcFontMatch.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, p, &result);
  FcChar8* file = nullptr;
  std::string out;
  // The path is owned by `found`, so it is copied before that is destroyed. With no match the
  // result is an empty string.
  if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) out = reinterpret_cast<char*>(file);
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(p);
  return out;
}

// Where our family is missing, a bold request finds another family's bold
// face; emboldening that again ran an "i"'s dot into its stem. Bold is
// synthesised over our family's regular face only. The family is stood in
// by DejaVu Sans's regular face, renamed when it is scanned.
TEST(Fontconfig, BoldIsSynthesisedOverTheRegularFaceOnly) {
  const std::string book = system_font_file("DejaVu Sans:weight=80"), bold = system_font_file("DejaVu Sans:weight=200");
  // The cases need two separate files. This stops the test where the system gives one file for
  // both weights, or none at all.
  ASSERT_NE(book, bold);
  // Weight "less than 150" renames the regular face (80) only; the bold one (200) stays DejaVu
  // Sans and is there to be picked wrongly.
  const std::string rename = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="scan">
    <test name="family" compare="eq"><string>DejaVu Sans</string></test>
    <test name="weight" compare="less"><int>150</int></test>
    <edit name="family" mode="assign_replace"><string>iA Writer Quattro S</string></edit>
  </match>
</fontconfig>
)";
  struct Case {
    bool installed;  // our family stood in by the regular face
    int weight, slant;
    const char* family;  // of the face found
    int face_weight;
    bool embolden;
  } cases[] = {
      {true, FC_WEIGHT_BOLD, FC_SLANT_ROMAN, "iA Writer Quattro S", FC_WEIGHT_REGULAR, true},
      {true, FC_WEIGHT_BOLD, FC_SLANT_ITALIC, "iA Writer Quattro S", FC_WEIGHT_REGULAR, true},
      {true, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "iA Writer Quattro S", FC_WEIGHT_REGULAR, false},
      {false, FC_WEIGHT_BOLD, FC_SLANT_ROMAN, "DejaVu Sans", FC_WEIGHT_BOLD, false},
      {false, 150, FC_SLANT_ROMAN, "DejaVu Sans", FC_WEIGHT_BOLD, false},
      {false, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "DejaVu Sans", FC_WEIGHT_REGULAR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.installed ? "installed" : "missing") << ", weight " << c.weight
                                      << ", slant " << c.slant);
    // A new config for each case, so that the renaming of one can't carry over into the next.
    FcConfig* config = FcConfigCreate();
    const std::string rules = fontconfig_rules();
    if (c.installed)
      ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rename.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue));
    // Scan rules act while a file is being added, so the renaming has to be loaded before this
    // loop.
    for (const std::string& file : {book, bold})
      ASSERT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())));

    FcPattern* p = FcPatternCreate();
    // Values are appended in order of preference: our family first, DejaVu Sans as the fallback
    // when ours is missing.
    for (const char* family : {"iA Writer Quattro S", "DejaVu Sans"})
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(p, FC_WEIGHT, c.weight);
    FcPatternAddInteger(p, FC_SLANT, c.slant);
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* found = FcFontMatch(config, p, &result);
    ASSERT_NE(found, nullptr);
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(found, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<char*>(family), c.family);
    // This is the weight of the face found, not the one asked for: a bold request (200) served by
    // our regular face reads 80 here, which is why it needs emboldening.
    int weight = 0;
    EXPECT_EQ(FcPatternGetInteger(found, FC_WEIGHT, 0, &weight), FcResultMatch);
    EXPECT_EQ(weight, c.face_weight);
    FcBool embolden = FcFalse;
    FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
    EXPECT_EQ(embolden == FcTrue, c.embolden);
    FcPatternDestroy(found);
    FcPatternDestroy(p);
    FcConfigDestroy(config);
  }
}

}  // namespace
}  // namespace vesk
