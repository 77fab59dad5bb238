#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "app/edit/save_note.hpp"
#include "core/atomic_write.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// The names in a folder, to see that no temporary file stays behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

using Writer = Status (*)(const fs::path&, std::string_view);

struct Routine {
  const char* name;
  Writer write;
  mode_t new_file_mode;
};

void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

mode_t umask_now() {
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

TEST(SaveNote, TemporaryIsAShortHiddenSiblingPerNoteAndProcess) {
  const fs::path tmp = save_note_temporary("/v/My note.md", 42);
  EXPECT_EQ(tmp.parent_path(), fs::path("/v"));
  EXPECT_TRUE(tmp.filename().string().starts_with(".vesk-42-")) << tmp;
  EXPECT_TRUE(tmp.filename().string().ends_with("~")) << tmp;
  EXPECT_EQ(save_note_temporary("/w/My note.md", 42).filename(), tmp.filename());
  EXPECT_NE(save_note_temporary("/v/My note2.md", 42), tmp);
  EXPECT_NE(save_note_temporary("/v/My note.md", 43), tmp);
}

// 84 three-byte characters and ".md": a name of 255 bytes, the most a folder
// holds, whose temporary must fit as well; for new and existing notes alike.
TEST(SaveNote, NoteWithTheLongestNameSaves) {
  TempDir dir;
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xE6\x97\xA5";  // 日
  name += ".md";
  ASSERT_EQ(name.size(), 255u);
  const fs::path p = dir / name;
  ASSERT_TRUE(save_note(p, "first\n")) << "new note";
  ASSERT_TRUE(save_note(p, "second\n")) << "existing note";
  EXPECT_EQ(read_file(p), "second\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
}

TEST(SaveNote, PlantedLinkAtTheTemporaryNameIsNotWrittenThrough) {
  TempDir dir;
  const fs::path p = dir / "note.md";
  write_file(p, "old");
  write_file(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", save_note_temporary(p, ::getpid()));
  ASSERT_TRUE(save_note(p, "new"));
  EXPECT_EQ(read_file(p), "new");
  EXPECT_EQ(read_file(dir / "victim"), "keep");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"note.md", "victim"}));
}

// The pid of a process that has ended (and been reaped).
pid_t ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A process killed in the middle of a save leaves its temporary behind; the
// next save in that folder removes it, and nothing that isn't one for sure.
TEST(SaveNote, TemporariesOfEndedProcessesAreRemovedByTheNextSaveThere) {
  TempDir dir;
  const fs::path note = dir / "note.md";
  // Killed while writing: its temporary has part of the text.
  const fs::path left = save_note_temporary(note, ended_pid());
  write_file(left, "half of the te");
  const fs::path other_dead = save_note_temporary(dir / "other.md", ended_pid());
  write_file(other_dead, "x");

  // Kept: a running process's (pid 1 always runs), a folder, a link, and
  // names that only look alike.
  const std::string hash = left.filename().string().substr(left.filename().string().rfind('-'));
  const std::string dead = std::to_string(ended_pid());
  const fs::path running = save_note_temporary(note, 1);
  const fs::path folder = dir / (".vesk-" + dead + "-0123456789abcdef~");
  const fs::path link = dir / (".vesk-" + dead + "-fedcba9876543210~");
  const std::vector<std::string> look_alike = {
      ".vesk-" + dead + hash + "~", ".vesk-" + dead + "-0123456789abcde~", ".vesk-" + dead + "-0123456789ABCDEF~",
      ".vesk-x" + dead + hash,      ".vesk--" + dead + hash,                "vesk-" + dead + hash,
      ".vesk-" + dead + hash.substr(0, hash.size() - 1),                   ".vesk-99999999999999999999" + hash,
      ".vesk-0" + hash,
  };
  write_file(running, "keep");
  fs::create_directory(folder);
  write_file(dir / "target", "linked");
  fs::create_symlink(dir / "target", link);
  for (const auto& name : look_alike) write_file(dir / name, "keep");

  ASSERT_TRUE(save_note(dir / "another.md", "saved\n").ok());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(other_dead));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(link));
  for (const auto& name : look_alike) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(read_file(dir / "target"), "linked");
  EXPECT_EQ(read_file(dir / "another.md"), "saved\n");
}

TEST(SaveNote, RefusesPathsWithoutFolderOrName) {
  const Status root = save_note("/", "x");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "no parent directory");
  TempDir dir;
  const Status dots = save_note(dir / "missing" / "..", "x");
  ASSERT_FALSE(dots);
  EXPECT_EQ(dots.error(), "no file name");
}

TEST(SaveNote, MissingFolderIsASystemError) {
  TempDir dir;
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
  if (child == 0) {
    // Relative paths: the ancestors of the folder are closed to this user.
    if (::chdir(dir.path().c_str()) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
      ::_exit(10);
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

namespace vesk {
namespace {

// Runs `body` in a child process as the unprivileged user (root ignores
// permissions) and expects it to exit 0; other exit codes name the failed step.
void as_nobody(const fs::path& dir, const std::function<int()>& body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SaveNote, NoteWithoutWritePermissionIsNeverReplaced) {
  TempDir dir;
  const fs::path p = dir / "locked.md";
  write_file(p, "keep me\n");
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  // Even root, who may write anything, leaves a note without write bits alone.
  const Status s = save_note(p, "new\n");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error_code(), EACCES);
  EXPECT_EQ(read_file(p), "keep me\n");
  EXPECT_EQ(mode_of(p), 0444u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"locked.md"});

  // Another user's note in a folder everybody may write: the rename would
  // replace it, but it isn't ours to write.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change users";
  ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  as_nobody(dir.path(), [] {
    const Status status = save_note("locked.md", "new\n");
    return !status && status.error_code() == EACCES ? 0 : 1;
  });
  EXPECT_EQ(read_file(p), "keep me\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"locked.md"});
}

// Writes in place into a folder that refuses new files: the note belongs to
// the unprivileged user, the folder doesn't.
class InPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to change users";
  }
  static std::string text(std::size_t n, char c) { return std::string(n, c); }
};

TEST_F(InPlace, AFileSizeLimitMidWriteKeepsTheOldText) {
  TempDir dir;
  const fs::path p = dir / "note.md";
  const std::string old = text(20'001, 'o');
  write_file(p, old);
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  as_nobody(dir.path(), [] {
    // The new text runs past the limit: the write stops part-way.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{30'000, 30'000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    const Status s = save_note("note.md", std::string(40'000, 'n'));
    return !s && s.error_code() == EFBIG ? 0 : 2;
  });
  EXPECT_EQ(read_file(p), old);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"note.md"});
}

// A small filesystem of its own (a private mount in a child), filled up.
TEST_F(InPlace, AFullDiskKeepsTheOldTextAndShorterTextStillFits) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      ::_exit(77);
    const fs::path p = dir / "note.md";
    const std::string old(20'001, 'o');
    write_file(p, old);
    if (::chown(p.c_str(), 65534, 65534) != 0) ::_exit(101);
    {
      // Fill every block that is left.
      const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
      const std::string block(4096, 'f');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
    }
    if (::chdir(dir.path().c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    const Status full = save_note("note.md", std::string(40'000, 'n'));
    if (full || full.error_code() != ENOSPC) ::_exit(1);
    if (read_file("note.md") != old) ::_exit(2);
    if (!save_note("note.md", "short\n") || read_file("note.md") != "short\n") ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs mount here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vesk
