// The switcher commands' pure parts: unticking every task, the Obsidian
// address and the editor's argument list.
#include <gtest/gtest.h>

#include "app/window/switcher/commands.hpp"

namespace vesk {
namespace {

TEST(Commands, UntickAllClearsEveryTickedBoxWholeCharacters) {
  // The check mark takes three bytes in UTF-8. Replacing one byte would leave half a character, so
  // the whole of it becomes a single space.
  const std::string note = "- [X] a\n- [ ] b\n- [x] c\n- [\u2713] d\n";
  std::vector<TaskMark> tasks;
  for (std::size_t at = note.find('['); at != std::string::npos; at = note.find('[', at + 1))
    tasks.push_back({at + 1, 0, static_cast<std::uint8_t>(note[at + 1] != ' ')});
  const Unticked u = untick_all(note, tasks);
  EXPECT_EQ(u.text, "- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d\n");
  EXPECT_EQ(u.count, 3u);
  EXPECT_EQ(unticked_message(3), "Unticked 3 tasks \u00b7 u undoes");
  EXPECT_EQ(unticked_message(1), "Unticked 1 task \u00b7 u undoes");
}

TEST(Commands, UntickAllSkipsMarksThatNoLongerSitInABox) {
  // A stale mark (no '[' before it) and one at the very end of the text.
  const Unticked u = untick_all("ab[", {{1, 0, 1}, {3, 0, 1}, {0, 0, 1}, {9, 0, 1}});
  // Only the mark at 3 follows a '[', and its space is added at the end of the text. Offset 1
  // follows "a", 0 has nothing before it and 9 lies past the end.
  EXPECT_EQ(u.text, "ab[ ");
  EXPECT_EQ(u.count, 1u);
}

TEST(Commands, ObsidianAddressEscapesEverythingButUnreservedCharacters) {
  EXPECT_EQ(obsidian_uri("/home/a/My Notes", "/home/a/My Notes/Projects/Plan \u00e4.md"),
            "obsidian://open?vault=My%20Notes&file=Projects%2FPlan%20%C3%A4.md");
  EXPECT_EQ(obsidian_uri("/home/a/My Notes/", "/home/a/My Notes/x.md"), "obsidian://open?vault=My%20Notes&file=x.md");
  // "My Notes2" begins with the vault's name but is another folder, so there is no address.
  EXPECT_EQ(obsidian_uri("/home/a/My Notes", "/home/a/My Notes2/x.md"), std::nullopt);
  EXPECT_EQ(obsidian_uri("/home/a/v", "/tmp/x.md"), std::nullopt);
}

TEST(Commands, TheEditorGetsThePathAsOneArgument) {
  // The script in argv[2] reads argv[4] as a quoted "$1", so the shell never parses the quotes and
  // the $(x) in the path.
  const std::vector<std::string> argv = editor_command("/v/it's \"a\" $(x).md");
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[2], "setsid -f omarchy-launch-editor \"$1\" >/dev/null 2>&1");
  EXPECT_EQ(argv[2].size(), 52u);
  EXPECT_EQ(argv[4], "/v/it's \"a\" $(x).md");
}

}  // namespace
}  // namespace vesk
