/*
 * Checks two ways of replacing a file's content, write_atomic and save_note. A shared set of cases
 * runs over both through a table of function pointers, covering exact bytes, symbolic links, file
 * modes and failed renames. The tests after it pin what is particular to one of them, such as the
 * name of its temporary or what happens when the folder is missing. Most cases end by listing the
 * folder, so a leftover temporary fails them.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/edit/save_note.hpp"
#include "core/atomic_write.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If stat
// fails, the zeroed struct makes the result 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Tells the two kinds of write apart: renaming a new file over the old one changes the inode,
// writing in place keeps it.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// The names in a folder, to see that no temporary file stays behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  // A directory is iterated in no fixed order, so the names are sorted before they are compared
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

using Writer = Status (*)(const fs::path&, std::string_view);

struct Routine {
  const char* name;
  Writer write;
  mode_t new_file_mode;
};

// GoogleTest finds this by argument-dependent lookup and shows the routine's name in messages
// instead of its raw bytes.
void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

mode_t umask_now() {
  // The umask can only be read by setting it, so a passing value goes in and the old one is put
  // back at once. It belongs to the whole process, so a file created on another thread in between
  // would get 022.
  const mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

class AtomicWrites : public ::testing::TestWithParam<Routine> {
 protected:
  TempDir dir;
};

TEST_P(AtomicWrites, ReplaceContentAndLeaveOnlyTheTarget) {
  const fs::path p = dir / "note.md";
  write_file(p, "old and longer\n");
  // The new text is shorter than the old, so an unremoved tail would show, and its CRLF and
  // invalid UTF-8 byte must arrive unchanged.
  ASSERT_TRUE(GetParam().write(p, "new\r\n\xFF"));
  EXPECT_EQ(read_file(p), "new\r\n\xFF");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.md"});
}

TEST_P(AtomicWrites, SymbolicLinkStaysAndItsTargetIsReplaced) {
  const fs::path real = dir / "real" / "note.md";
  write_file(real, "old");
  fs::create_symlink(real, dir / "link.md");
  ASSERT_TRUE(GetParam().write(dir / "link.md", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(read_file(real), "new");
  EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"note.md"});
}

TEST_P(AtomicWrites, KeepModeOfExistingFileAndGiveNewFilesTheirMode) {
  const fs::path p = dir / "secret.md";
  write_file(p, "x");
  ::chmod(p.c_str(), 0600);
  ASSERT_TRUE(GetParam().write(p, "y"));
  // 0600 is narrower than the 0644 write_atomic gives a new file, so a replacement that took the
  // default mode would be noticed.
  EXPECT_EQ(mode_of(p), 0600u);

  const fs::path fresh = dir / "fresh.md";
  ASSERT_TRUE(GetParam().write(fresh, "z"));
  EXPECT_EQ(mode_of(fresh), GetParam().new_file_mode);
}

TEST_P(AtomicWrites, FailureKeepsTheTargetAndLeavesNoTemporary) {
  // A folder in the target's place: the rename fails after the temporary was written.
  const fs::path p = dir / "taken.md";
  fs::create_directories(p / "inner");
  const Status s = GetParam().write(p, "text");
  ASSERT_FALSE(s);
  EXPECT_FALSE(s.error().empty());
  EXPECT_TRUE(fs::is_directory(p / "inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken.md"});
}

// The modes for new files differ: write_atomic gives 0644 whatever the umask, while save_note
// follows it. A umask of 022 gives 0666 & ~022 = 0644, and one of 077 gives 0600.
INSTANTIATE_TEST_SUITE_P(
    Both, AtomicWrites,
    ::testing::Values(Routine{"write_atomic", &write_atomic, 0644},
                      Routine{"save_note", &save_note, static_cast<mode_t>(0666 & ~umask_now())}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WriteAtomic, TemporaryNameReplacesTheExtension) {
  TempDir dir;
  // A stale temporary of each name is removed first rather than failing the write.
  for (const char* stale : {"config.vesk-tmp", "vesk.vesk-tmp", ".bashrc.vesk-tmp"})
    write_file(dir / stale, "stale");
  // Both vesk.lua and vesk go through vesk.vesk-tmp, one after the other. The name .bashrc counts
  // as having no extension, so the suffix is added to it whole.
  for (const char* name : {"config.toml", "vesk.lua", "vesk", ".bashrc"})
    ASSERT_TRUE(write_atomic(dir / name, name)) << name;
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".bashrc", "config.toml", "vesk", "vesk.lua"}));
}

TEST(WriteAtomic, CreatesMissingFolders) {
  TempDir dir;
  ASSERT_TRUE(write_atomic(dir / "a" / "b" / "c.toml", "k = 1\n"));
  EXPECT_EQ(read_file(dir / "a" / "b" / "c.toml"), "k = 1\n");
}

TEST(SaveNote, TemporaryIsAHiddenSiblingNamedAfterNoteAndProcess) {
  EXPECT_EQ(save_note_temporary("/v/My note.md", 42), fs::path("/v/.My note.md.vesk-42~"));
  // The byte FF is not valid UTF-8 and becomes U+FFFD, written here as EF BF BD, in the
  // temporary's name only.
  EXPECT_EQ(save_note_temporary("/v/bad\xFF.md", 7), fs::path("/v/.bad\xEF\xBF\xBD.md.vesk-7~"));
}

TEST(SaveNote, PlantedLinkAtTheTemporaryNameIsNotWrittenThrough) {
  TempDir dir;
  const fs::path p = dir / "note.md";
  write_file(p, "old");
  write_file(dir / "victim", "keep");
  // The link sits at the very name save_note will use in this process, hence getpid. Opening it
  // without removing it first would put the new text into victim.
  fs::create_symlink(dir / "victim", save_note_temporary(p, ::getpid()));
  ASSERT_TRUE(save_note(p, "new"));
  EXPECT_EQ(read_file(p), "new");
  EXPECT_EQ(read_file(dir / "victim"), "keep");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"note.md", "victim"}));
}

TEST(SaveNote, RefusesPathsWithoutFolderOrName) {
  const Status root = save_note("/", "x");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "no parent directory");
  TempDir dir;
  // The folder "missing" does not exist either, yet the error is about the name: that refusal
  // comes before any from the file system.
  const Status dots = save_note(dir / "missing" / "..", "x");
  ASSERT_FALSE(dots);
  EXPECT_EQ(dots.error(), "no file name");
}

TEST(SaveNote, MissingFolderIsASystemError) {
  TempDir dir;
  // Unlike write_atomic, save_note does not create missing folders.
  const Status s = save_note(dir / "nowhere" / "n.md", "x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), system_error(ENOENT).message);
}

// Root ignores folder permissions, so a child drops to an unprivileged user in
// a folder it may not create files in, where only the note itself is writable.
TEST(SaveNote, FolderThatRefusesNewFilesGetsTheNoteWrittenInPlace) {
  TempDir dir;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change users";
  const uid_t nobody = 65534;
  const fs::path p = dir / "note.md";
  write_file(p, "old text that is longer\n");
  ASSERT_EQ(::chown(p.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const ino_t before = inode_of(p);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs no destructors or exit handlers of the parent's
  // test. Its status tells what went wrong: 10 for the setup, 11 and 12 for the two writes. The
  // group is changed before the user, since an unprivileged user may no longer change it.
  if (child == 0) {
    // Relative paths: the ancestors of the folder are closed to this user.
    if (::chdir(dir.path().c_str()) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
      ::_exit(10);
    // This write has to fail, which proves that the folder refuses new files and that the save
    // below cannot have gone through a temporary there.
    if (write_atomic("note.md", "atomic")) ::_exit(11);
    if (!save_note("note.md", "new\n")) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(p), "new\n");
  EXPECT_EQ(inode_of(p), before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.md"});
}

}  // namespace
}  // namespace vesk
