#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "app/vault/add_task.hpp"
#include "support/test_support.hpp"

namespace vesk {

void PrintTo(const ImmediateReply& r, std::ostream* os) { *os << r.status << " \"" << r.text << "\""; }

namespace {

namespace fs = std::filesystem;

TEST(AppendTask, JoinsAListOrStartsABlock) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "- [ ] milk\n"},
      {"# Today\n", "# Today\n\n- [ ] milk\n"},
      {"# Today", "# Today\n\n- [ ] milk"},
      {"- [ ] eggs\n", "- [ ] eggs\n- [ ] milk\n"},
      {"  * bread", "  * bread\n- [ ] milk"},
      {"1. one\n", "1. one\n- [ ] milk\n"},
      {"12) twelve\n", "12) twelve\n- [ ] milk\n"},
      {"-\n", "-\n- [ ] milk\n"},
      {"-x\n", "-x\n\n- [ ] milk\n"},
      {"1234567890. ten digits\n", "1234567890. ten digits\n\n- [ ] milk\n"},
      {"- a\n\n", "- a\n\n- [ ] milk\n"},
      {"a\r\n- b\r\n", "a\r\n- b\r\n- [ ] milk\r\n"},
      {"a\r\nb\nc\n", "a\r\nb\nc\n\n- [ ] milk\n"},
      {"a\r\nb\r\nc\n", "a\r\nb\r\nc\n\r\n- [ ] milk\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(append_task(c.text, "milk"), c.expected) << c.text;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&now));
  return buf;
}

class AddTask : public ::testing::Test {
 protected:
  test::TempDir vault_, work_;
  test::ScopedEnv env_{"VESK_VAULT", vault_.path().string()};
  ArgumentContext context_{"", vault_.path()};
  std::string shown_vault() const { return vault_.path().filename().string(); }
};

TEST_F(AddTask, GoesToTodaysNoteOrTheNamedNote) {
  ImmediateReply r = add_task(work_.path(), {}, "milk", context_);
  EXPECT_EQ(r, (ImmediateReply{0, "Added to " + shown_vault() + "/" + today() + ".md\n"}));
  EXPECT_EQ(test::read_file(vault_ / (today() + ".md")), "- [ ] milk\n");

  test::write_file(vault_ / "Work/Plan.md", "# Plan\n");
  r = add_task(work_.path(), {"plan", "ignored.md"}, "ship", context_);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(test::read_file(vault_ / "Work/Plan.md"), "# Plan\n\n- [ ] ship\n");

  // A new path is created with its folders.
  r = add_task(work_.path(), {"./deep/er/x.md"}, "dig", context_);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(test::read_file(work_ / "deep/er/x.md"), "- [ ] dig\n");

  // A name that matches nothing becomes a new note of the vault.
  r = add_task(work_.path(), {"Idea"}, "think", context_);
  EXPECT_EQ(r, (ImmediateReply{0, "Added to " + shown_vault() + "/Idea.md\n"}));
  EXPECT_EQ(test::read_file(vault_ / "Idea.md"), "- [ ] think\n");
}

// A folder of the vault, the vault itself, or a folder elsewhere is not a
// note: nothing is written anywhere.
TEST_F(AddTask, AFolderIsRefused) {
  fs::create_directories(vault_ / "Projects/sub");
  fs::create_directories(work_ / "here");
  test::TempDir outside;
  const std::vector<std::string> folders = {"Projects", "Projects/sub", "Projects/", vault_.path().string(),
                                            "here",     "./here",       outside.path().string(), "Nothing/"};
  for (const std::string& arg : folders) {
    const ImmediateReply r = add_task(work_.path(), {arg}, "x", context_);
    EXPECT_EQ(r, (ImmediateReply{1, "vesk: " + arg + " is a folder, not a note\n"})) << arg;
  }
  // Without a vault as well.
  const ImmediateReply r = add_task(work_.path(), {"here"}, "x", ArgumentContext{"", std::nullopt});
  EXPECT_EQ(r, (ImmediateReply{1, "vesk: here is a folder, not a note\n"}));
  for (const fs::path& root : {vault_.path(), work_.path(), outside.path()})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

// A name taken as a vault name never leads out of the vault: nothing
// outside is written to, no folder is made.
TEST_F(AddTask, AVaultNameNeverLeavesTheVault) {
  fs::create_directories(vault_ / "Work");
  const fs::path outside = vault_.path().parent_path() / ("beside-" + vault_.path().filename().string());
  fs::create_directories(outside);
  test::write_file(outside / "secret.md", "keep\n");
  const std::string up = "Work/../../" + outside.filename().string();
  for (const std::string& arg : {up + "/secret", up + "/secret.md", up + "/new/note"}) {
    const ImmediateReply r = add_task(work_.path(), {arg}, "x", context_);
    EXPECT_EQ(r.status, 1) << arg;
    EXPECT_EQ(r.text.rfind("vesk: A note can't be made outside the vault: ", 0), 0u) << r.text;
  }
  EXPECT_EQ(test::read_file(outside / "secret.md"), "keep\n");
  EXPECT_FALSE(fs::exists(outside / "new"));
  fs::remove_all(outside);
}

// From a working directory that was deleted the client sends ".": a path
// from it is refused, never taken from wherever the service runs.
TEST_F(AddTask, AnUnknownWorkingDirectoryWritesNothing) {
  for (const fs::path& unknown : {fs::path("."), fs::path()}) {
    for (const std::string arg : {"./todo.md", "todo.txt"}) {
      const ImmediateReply r = add_task(unknown, {arg}, "x", context_);
      EXPECT_EQ(r, (ImmediateReply{1, "vesk: " + arg + ": the working directory no longer exists\n"})) << unknown;
    }
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "todo.md"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "todo.txt"));
  // A note of the vault needs no working directory.
  const ImmediateReply r = add_task(".", {"Idea"}, "x", context_);
  EXPECT_EQ(r, (ImmediateReply{0, "Added to " + shown_vault() + "/Idea.md\n"}));
}

TEST_F(AddTask, FailuresSayWhy) {
  test::write_file(work_ / "bin.md", "\xff\xfe");
  ImmediateReply r = add_task(work_.path(), {"bin.md"}, "x", context_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.text.rfind("vesk: can't read " + fs::canonical(work_ / "bin.md").string() + ": ", 0), 0u) << r.text;
  EXPECT_EQ(test::read_file(work_ / "bin.md"), "\xff\xfe");

  // A pipe is refused rather than waited on.
  ASSERT_EQ(mkfifo((work_ / "pipe.md").c_str(), 0600), 0);
  r = add_task(work_.path(), {"pipe.md"}, "x", context_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("not a regular file"), std::string::npos) << r.text;

  // The vault's folder names a file, so today's note cannot be made.
  test::TempDir other;
  test::write_file(other / "file", "");
  test::ScopedEnv broken("VESK_VAULT", (other / "file/sub").string());
  r = add_task(work_.path(), {}, "x", ArgumentContext{"", other / "file/sub"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.text.rfind("vesk: ", 0), 0u);
}

}  // namespace
}  // namespace vesk
