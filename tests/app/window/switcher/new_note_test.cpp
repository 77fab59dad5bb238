// A new note's first text and where editing starts in it.
#include <gtest/gtest.h>

#include "app/window/switcher/new_note.hpp"

namespace vesk {
namespace {

// The line where editing starts, marked with "|" at the offset.
std::string spot(const OpenEdit& e) { return e.text.substr(0, e.offset) + "|" + e.text.substr(e.offset); }

TEST(NewNote, WithoutAUsableTemplateTheNoteIsItsHeading) {
  for (const std::optional<std::string>& tpl : {std::optional<std::string>{}, std::optional<std::string>{" \n\t\n"}}) {
    const OpenEdit e = new_note_edit("Plan", tpl);
    EXPECT_EQ(e.text, "# Plan\n");
    EXPECT_EQ(e.mode, 2);
  }
}

TEST(NewNote, TheTitleLineIsFilledAndEditingStartsAtTheFirstSpot) {
  struct Case {
    const char* tpl;
    const char* text;  // with "|" at the editing offset
    std::int64_t mode;
  } cases[] = {
      // An empty first heading takes the name; an empty section comes before the empty task.
      {"#\n\n## Notes\n\n## Tasks\n- [ ] \n", "# Plan\n\n|## Notes\n\n## Tasks\n- [ ] \n", 1},
      {"# Meeting:\nAttendees:\nMore\n", "# Meeting: Plan\nAttendees:|\nMore\n", 0},
      {"# Fixed\n**Attendees:**  \n", "# Fixed\n**Attendees:**  |\n", 0},
      {"# Fixed\ntext\n- \n", "# Fixed\ntext\n- |\n", 0},
      {"# Fixed\n 12) [ ]\r\nx\r\n", "# Fixed\n 12) [ ]|\r\nx\r\n", 0},
      {"# Fixed\n>\n", "# Fixed\n>|\n", 0},
      {"# Fixed\n###\n", "# Fixed\n###|\n", 0},
      // Not spots: a full item, a ten-digit number, a section with text.
      {"# Fixed\n- a\n1234567890.\n## S\ntext\n", "|# Fixed\n- a\n1234567890.\n## S\ntext\n", 2},
      // Front matter is never the title line nor the spot.
      {"---\ntitle:\n# \n---\nBody\n#\n", "|---\ntitle:\n# \n---\nBody\n# Plan\n", 2},
      // Only the first title line counts.
      {"text\n# \n#\n", "text\n# Plan\n#|\n", 0},
      // An indented heading ends the empty section above it.
      {"#\n\n## Notes\n\n   ## Tasks\n- [ ] \n", "# Plan\n\n|## Notes\n\n   ## Tasks\n- [ ] \n", 1},
      {"# Fixed\n## Notes\n\n    # code\n- \n", "# Fixed\n## Notes\n\n    # code\n- |\n", 0},
      // "#" and a tab is a heading too: the title line.
      {"#\tMeeting:\n\n#\n", "#\tMeeting: Plan\n\n#|\n", 0},
  };
  for (const auto& c : cases) {
    const OpenEdit e = new_note_edit("Plan", std::string(c.tpl));
    EXPECT_EQ(e.mode, c.mode) << c.tpl;
    EXPECT_EQ(spot(e), c.text) << c.tpl;
  }
}

TEST(NewNote, NamesAndPlaceholders) {
  EXPECT_EQ(note_name_of("/v/work/Meeting.md"), "Meeting");
  EXPECT_EQ(note_name_of("/v/a.b.md"), "a.b");
  EXPECT_EQ(note_name_of("/v/.hidden.md"), ".hidden.md");
  EXPECT_EQ(note_name_of("/v/plain"), "plain");
  EXPECT_EQ(note_name_of("/"), "");
  EXPECT_EQ(template_placeholder("work/Meeting"), "Start \u201cMeeting\u201d from a template");
  EXPECT_EQ(template_placeholder("Idea"), "Start \u201cIdea\u201d from a template");
}

}  // namespace
}  // namespace vesk
