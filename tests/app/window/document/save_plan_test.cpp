/*
 * Checks what is decided around saving and around changes found on disk, through plain calls on
 * strings and small structs, so no file is touched. save_after_read picks what follows the read
 * made before a write. A change on disk first has to pass decide_disk_read, which wants the same
 * text twice, and plan_disk_change then turns the confirmed text into a reload, a merge or a
 * banner. The other tests pin the wording for failed writes, quitting and signals, and when the
 * updated date may be touched.
 */
#include "app/window/document/save_plan.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vesk {
namespace {

// Known error numbers get a sentence of their own; others fall back to the system's text, as EIO
// does. A trailing "(os error 32)" is cut from a message before it is shown.
TEST(SavePlan, FailedWritesNameTheirReason) {
  struct Case {
    Error error;
    const char* banner;
  } cases[] = {
      {system_error(ENOENT), "NOT SAVED \u00b7 its folder is gone"},
      {system_error(EACCES), "NOT SAVED \u00b7 you don't have permission to write it"},
      {system_error(EPERM), "NOT SAVED \u00b7 you don't have permission to write it"},
      {system_error(EROFS), "NOT SAVED \u00b7 the disk is read-only"},
      {system_error(ENOSPC), "NOT SAVED \u00b7 the disk is full"},
      {system_error(EIO), "NOT SAVED \u00b7 Input/output error"},
      {Error{"Broken pipe (os error 32)"}, "NOT SAVED \u00b7 Broken pipe"},
  };
  for (const auto& c : cases) EXPECT_EQ(not_saved_banner(c.error), c.banner) << c.error.message;
}

TEST(SavePlan, TheUpdatedDateIsLeftAloneWhileTheNoteStartIsEdited) {
  auto block = [](std::size_t start, std::size_t end) {
    ActiveEdit e;
    e.source_start = start;
    e.source_end = end;
    return e;
  };
  // Both blocks cover 0 to 40 and differ only in their flag, so each flag is tried on its own.
  ActiveEdit whole_note = block(0, 40), whole_file = block(0, 40);
  whole_note.whole_note = true;
  whole_file.whole_file = true;
  // An edit holds the date back when it starts at 0 and covers text, as 0 to 30 does. The empty
  // block at 0 covers nothing yet, and the one at 31 starts later, so both let the date change.
  const ActiveEdit front_matter = block(0, 30), later = block(31, 40), new_first = block(0, 0);
  EXPECT_TRUE(may_bump_updated(nullptr));
  EXPECT_TRUE(may_bump_updated(&later));
  EXPECT_TRUE(may_bump_updated(&new_first));
  EXPECT_FALSE(may_bump_updated(&front_matter));
  EXPECT_FALSE(may_bump_updated(&whole_note));
  EXPECT_FALSE(may_bump_updated(&whole_file));
}

// The last argument matters only when the read text differs from what was last seen: true merges
// at once, false asks for another check.
TEST(SavePlan, ASaveWritesOverOnlyWhatItLastSaw) {
  EXPECT_EQ(save_after_read(std::nullopt, "old", true), SaveAfterRead::Write);  // gone or unreadable
  EXPECT_EQ(save_after_read(std::string("old"), "old", false), SaveAfterRead::Write);
  EXPECT_EQ(save_after_read(std::string("theirs"), "old", true), SaveAfterRead::Merge);
  EXPECT_EQ(save_after_read(std::string("theirs"), "old", false), SaveAfterRead::Recheck);
}

TEST(SavePlan, TwoReadsMustAgreeBeforeADiskChangeIsTaken) {
  const std::optional<std::string> none, moved = std::string(MOVED_BANNER), binary = std::string(BINARY_BANNER);
  // A read without text has two meanings, told apart by the flag: true says the file is missing,
  // false that it is there but gave no text.
  const DiskRead half{std::string("half"), false}, full{std::string("full"), false}, same{std::string("saved"), false};
  const DiskRead missing{std::nullopt, true}, unreadable{std::nullopt, false};

  // The third argument is the differing text seen by the read before. "half" with nothing before
  // it waits, "full" after "half" waits again, and "full" after "full" is confirmed, so a file
  // caught halfway through being written isn't taken.
  EXPECT_EQ(decide_disk_read(half, "saved", none, true, none).action, DiskAction::Wait);
  EXPECT_EQ(decide_disk_read(full, "saved", std::string("half"), true, none).action, DiskAction::Wait);
  EXPECT_EQ(decide_disk_read(full, "saved", std::string("full"), true, none).action, DiskAction::Confirmed);
  EXPECT_EQ(decide_disk_read(same, "saved", std::string("half"), true, none).action, DiskAction::Settled);

  EXPECT_EQ(decide_disk_read(missing, "saved", none, true, none).action, DiskAction::ShowMoved);
  EXPECT_EQ(decide_disk_read(missing, "", none, false, none).action, DiskAction::Ignore);  // never saved
  EXPECT_EQ(decide_disk_read(missing, "saved", none, true, binary).action, DiskAction::Ignore);
  EXPECT_EQ(decide_disk_read(unreadable, "saved", none, true, none).action, DiskAction::Ignore);

  // The moved banner goes away when a read brings text again; another banner stays, and a read
  // that failed proves nothing about the file.
  EXPECT_TRUE(decide_disk_read(same, "saved", none, true, moved).clear_moved);  // the file is back
  EXPECT_FALSE(decide_disk_read(same, "saved", none, true, binary).clear_moved);
  EXPECT_FALSE(decide_disk_read(unreadable, "saved", none, true, moved).clear_moved);
}

TEST(SavePlan, ADiskChangeReloadsMergesOrBanners) {
  using Kind = DiskChange::Kind;
  const std::string base = "# A\n\none\n\ntwo\n";

  // The length is given because a string built from the bare literal would end at the NUL and hold
  // just "a".
  DiskChange binary = plan_disk_change(base, base, std::string("a\0b", 3), false);
  EXPECT_EQ(binary.kind, Kind::Binary);

  DiskChange reload = plan_disk_change(base, base, "# A\n\nuno\n\ntwo\n", false);
  EXPECT_EQ(reload.kind, Kind::Reload);
  EXPECT_EQ(reload.text, "# A\n\nuno\n\ntwo\n");

  // The arguments are the text here, the last shared text and the text on disk. Here "two" became
  // "dos" and on disk "one" became "uno"; the changes are in different paragraphs, so both go in
  // without a banner.
  DiskChange merged = plan_disk_change("# A\n\none\n\ndos\n", base, "# A\n\nuno\n\ntwo\n", false);
  EXPECT_EQ(merged.kind, Kind::Merge);
  EXPECT_EQ(merged.text, "# A\n\nuno\n\ndos\n");
  EXPECT_FALSE(merged.banner);
  EXPECT_EQ(merged.message, "Merged changes from disk");

  DiskChange both = plan_disk_change("# A\n\nmine\n\ntwo\n", base, "# A\n\ntheirs\n\ntwo\n", false);
  EXPECT_FALSE(both.banner);
  EXPECT_EQ(both.message, "Changed here and on disk: kept both versions, yours first");
  EXPECT_LT(both.text.find("mine"), both.text.find("theirs"));

  // With the last argument true, a clash gets conflict markers and a banner instead of both
  // versions in a row. The caret at 2 is just past "a\n", where the clashing lines begin.
  DiskChange code = plan_disk_change("a\nmine\nc\n", "a\nb\nc\n", "a\ntheirs\nc\n", true);
  EXPECT_EQ(code.banner, CONFLICT_BANNER);
  EXPECT_EQ(code.caret, 2u);
  EXPECT_NE(code.text.find("<<<<<<<"), std::string::npos);
}

TEST(SavePlan, QuitNamesTheWindowsThatCouldNotBeSaved) {
  EXPECT_EQ(quit_reply({}).status, 0);
  EXPECT_EQ(quit_reply({}).text, "");
  // A window without a name still takes its place in the list, which leaves the empty entry
  // between the two commas.
  const QuitReply refused = quit_reply({"a.md", "", "b.py"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.text, "vesk: not quitting; these couldn't be saved: a.md, , b.py\n");
  // A signal ends the process all the same; the log says what was lost.
  EXPECT_EQ(signal_end_log("SIGTERM", {}), "");
  EXPECT_EQ(signal_end_log("SIGHUP", {"a.md", "b.py"}), "vesk: ending on SIGHUP; these couldn't be saved: a.md, b.py\n");
}

}  // namespace
}  // namespace vesk
