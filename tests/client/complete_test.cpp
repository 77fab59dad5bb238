#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "client/complete.hpp"
#include "client/setup_texts.hpp"
#include "core/desktop_stand_ins.hpp"

namespace vesk {
namespace {

using test::write_file;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct Run {
  int status;
  std::string out;
};

Run capture(const std::string& command) {
  Run run{-1, ""};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int s = ::pclose(pipe);
  run.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return run;
}

std::string vesk_program() { return (test::binary_dir() / "bin/vesk").string(); }

// Plan, plan b, Work/Plan and the things that are never notes.
class FixtureVault {
 public:
  FixtureVault() {
    for (const char* note : {"Plan.md", "plan b.md", "Work/Plan.md", "Notes.MD", ".hidden.md",
                             ".obsidian/workspace.md", "Work/.trash/old.md", "readme.txt", "md",
                             "caf\xff.md", "~draft.md"})
      write_file(root() / note, "x\n");
    write_file(dir_ / "elsewhere/Outside.md", "x\n");
    fs::create_symlink(dir_ / "elsewhere", root() / "Linked");
    fs::create_symlink(root() / "Plan.md", root() / "Alias.md");
  }
  fs::path root() const { return dir_ / "vault"; }

 private:
  test::TempDir dir_;
};

TEST(CollectNotes, ListsNotesButNeverDotNamesOrLinkedFolders) {
  FixtureVault vault;
  Names names;
  collect_notes(vault.root(), vault.root(), names);
  std::sort(names.begin(), names.end());
  // A link is not followed, but a link named like a note is listed by its name.
  EXPECT_EQ(names, (Names{"Alias", "Plan", "Work/Plan", "caf\xEF\xBF\xBD", "plan b", "~draft"}));

  names.clear();
  collect_notes(vault.root(), vault.root() / "Work", names);
  EXPECT_EQ(names, Names{"Work/Plan"});
  names.clear();
  collect_notes(vault.root() / "Work", vault.root(), names);  // not below the root
  EXPECT_TRUE(names.empty());
  collect_notes(vault.root(), vault.root() / "missing", names);
  EXPECT_TRUE(names.empty());
}

TEST(SortCompletions, LowerCasedBytesAndStable) {
  Names names{"b", "A", "Äpfel", "a", "apple", "B", "Work/x", "work"};
  sort_completions(names);
  EXPECT_EQ(names, (Names{"A", "a", "apple", "b", "B", "work", "Work/x", "Äpfel"}));

  // Long lists (past any small-list special case) keep equal keys in walk order too.
  Names many, expected;
  for (int i = 0; i < 40; ++i) many.push_back((i % 2 ? "N" : "n") + std::to_string(i % 5));
  for (int key = 0; key < 5; ++key)
    for (int i = key; i < 40; i += 5) expected.push_back((i % 2 ? "N" : "n") + std::to_string(key));
  sort_completions(many);
  EXPECT_EQ(many, expected);
}

TEST(CompletionLines, WholeNameThenLastPart) {
  const Names vault{"Plan", "plan b", "Work/Plan"};
  struct Case {
    Names names;
    std::string word;
    Names lines;
  } cases[] = {
      {vault, "pl", {"pl", "Plan", "plan b"}},
      {vault, "PLAN ", {"plan b"}},
      {vault, "wo", {"Work/Plan"}},
      {{"Work/Plan"}, "plan", {"Work/Plan"}},
      {{"Work/Plan", "Old/plans"}, "Plan", {"Plan", "Work/Plan", "Old/plans"}},
      {vault, "", {"", "Plan", "plan b", "Work/Plan"}},
      {vault, "zz", {}},
      {{}, "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(completion_lines(c.names, c.word), c.lines) << c.word;
}

TEST(CompleteCommand, PrintsFromTheVaultAndAlwaysExitsZero) {
  FixtureVault vault;
  test::DesktopHome home;  // no obsidian.json, no config
  const std::string vesk = vesk_program();
  auto run = capture("VESK_VAULT='" + vault.root().string() + "' " + vesk + " --complete pl");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "pl\nPlan\nplan b\n");

  run = capture("VESK_VAULT='" + vault.root().string() + "' " + vesk + " --complete");
  EXPECT_EQ(run.out, "\nAlias\ncaf\xEF\xBF\xBD\nPlan\nplan b\nWork/Plan\n~draft\n");

  run = capture("VESK_VAULT='" + vault.root().string() + "' " + vesk + " --complete $(printf 'w\\377')");
  EXPECT_EQ(run.out, "");

  run = capture(vesk + " --complete pl");  // no vault at all
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  run = capture("VESK_VAULT=/nonexistent " + vesk + " --complete pl");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// The script is written for bash-completion 2.12; its helpers are stood in.
class CompletionScript : public testing::Test {
 protected:
  void SetUp() override { write_file(script(), completion_script_text()); }
  fs::path script() const { return dir_ / "vesk"; }

  // COMPREPLY, one per line, after typing `vesk WORD` and Tab.
  std::string complete_word(const std::string& word) {
    write_file(dir_ / "word", word);
    write_file(dir_ / "driver.sh",
               "_comp_initialize() {\n"
               "  [ \"$1 $2 $3\" = '-n := --' ] || return 1\n"
               "  words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}\n"
               "}\n"
               "_comp_dequote() {\n"  // quotes removed; an open quote makes it fail
               "  [[ $1 == *[\\\"\\']* ]] && [[ $1 != *[\\\"\\']*[\\\"\\']* ]] && return 1\n"
               "  REPLY=${1//[\\\"\\']/}\n"
               "}\n"
               "_comp_compgen_filedir() { COMPREPLY+=('<files>'); }\n"
               "source \"$1\"\n"
               "COMP_WORDS=(\"$2\" \"$3\"); COMP_CWORD=1; COMPREPLY=()\n"
               "_vesk \"$2\" \"$3\" \"$2\"\n"
               "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
               "complete -p vesk vq\n");
    auto run = capture("VESK_VAULT='" + vault_.root().string() + "' bash '" + (dir_ / "driver.sh").string() +
                       "' '" + script().string() + "' '" + vesk_program() + "' \"$(cat '" +
                       (dir_ / "word").string() + "')\"");
    return run.out;
  }

  test::TempDir dir_;
  FixtureVault vault_;
};

TEST_F(CompletionScript, ParsesAsBash) {
  EXPECT_EQ(capture("bash -n '" + script().string() + "' 2>&1 && echo ok").out, "ok\n");
}

TEST_F(CompletionScript, CompletesNotesAfterFiles) {
  const std::string registered = "complete -F _vesk vesk\ncomplete -F _vesk vq\n";
  struct Case {
    std::string word, replies;
  } cases[] = {
      {"pl", "<files>\npl\nPlan\nplan b\n"},
      {"'wo", "<files>\nWork/Plan\n"},   // an open quote is dropped when dequoting fails
      {"\"plan b\"", "<files>\nplan b\n"},
      {"./pl", "<files>\n"},
      {"~d", "<files>\n"},  // a note "~draft" exists, but ~ starts a path
      {"/pl", "<files>\n"},
      {"+12", "\n"},
      {"--se", "--settings\n--service\n--setup\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_word(c.word), c.replies + registered) << c.word;
}

// Keys typed into an interactive bash on a terminal, with the completion
// loaded and the bash-completion 2.12 helpers stood in as 2.11 has them:
// file names make bash quote completions only when some file matched.
class CompletionOnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* note : {"plan b.md", "Plan.md", "it's (x).md", "a & b;c.md"}) write_file(vault_ / note, "x\n");
    write_file(work_ / "a & x.txt", "");
    write_file(dir_ / "vesk", completion_script_text());
    write_file(dir_ / "rc",
               "PS1='READY$ '\n"
               "_comp_initialize() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}; }\n"
               "_comp_dequote() { local -a r; eval \"r=($1)\" 2>/dev/null || return 1; REPLY=${r[0]-}; }\n"
               "_comp_compgen_filedir() {\n"
               "  local -a toks; mapfile -t toks < <(compgen -f -- \"$word\")\n"
               "  if ((${#toks[@]})); then compopt -o filenames; COMPREPLY+=(\"${toks[@]}\"); fi\n"
               "}\n"
               "source '" + (dir_ / "vesk").string() + "'\n"
               "vesk() {\n"
               "  if [ \"$1\" = --complete ]; then VESK_VAULT='" + vault_.path().string() + "' '" + vesk_program() +
               "' \"$@\"; return; fi\n"
               "  local line=ARGS; for a; do line+=\"<$a>\"; done; printf '%s\\n' \"$line\"\n"
               "}\n");
  }

  // The arguments that each typed line ran `vesk` with, one "<arg>" each.
  std::vector<std::string> type(const std::vector<std::string>& lines) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(work_.path().c_str()) != 0) _exit(126);
      setenv("TERM", "dumb", 1);
      setenv("INPUTRC", "/dev/null", 1);
      execlp("bash", "bash", "--noprofile", "--rcfile", (dir_ / "rc").c_str(), "-i", nullptr);
      _exit(127);
    }
    std::string screen;
    // Reads until `wanted` has shown up `count` times; a bound, not a timing check.
    auto read_until = [&](const std::string& wanted, std::size_t count) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      auto seen = [&] {
        std::size_t n = 0;
        for (auto at = screen.find(wanted); at != std::string::npos; at = screen.find(wanted, at + 1)) ++n;
        return n;
      };
      while (seen() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        char buf[4096];
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n <= 0) break;
        screen.append(buf, static_cast<std::size_t>(n));
      }
    };
    read_until("READY$ ", 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      (void)!write(terminal, lines[i].data(), lines[i].size());
      read_until("ARGS", i + 1);
    }
    (void)!write(terminal, "exit\n", 5);
    kill(pid, SIGHUP);
    waitpid(pid, nullptr, 0);
    close(terminal);
    std::vector<std::string> runs;
    for (auto at = screen.find("ARGS"); at != std::string::npos; at = screen.find("ARGS", at + 1)) {
      const auto end = screen.find_first_of("\r\n", at);
      runs.push_back(screen.substr(at + 4, end - at - 4));
    }
    return runs;
  }

  test::TempDir dir_, vault_, work_;
};

TEST_F(CompletionOnATerminal, NamesWithSpacesAndShellCharactersStayOneArgument) {
  const std::vector<std::string> runs = type({
      "vesk plan\\ \t\n",    // no file matches
      "vesk it\t\n",           // ' ( )
      "vesk \"plan b\t\n",     // inside an open quote
      "vesk a\\ \tb\t\n",     // a file matches first, then only the note: & ;
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"<plan b>", "<it's (x)>", "<plan b>", "<a & b;c>"}));
}

}  // namespace
}  // namespace vesk
