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
      {{"two\nlines", "two"}, "tw", {"two"}},
      {{"a/two\nlines"}, "two", {}},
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

// The script is written for bash-completion 2.12; its word splitting is stood
// in. It lists files itself, here in a fresh working folder with a home folder
// beside it.
class CompletionScript : public testing::Test {
 protected:
  void SetUp() override { write_file(script(), completion_script_text()); }
  fs::path script() const { return dir_ / "vesk"; }

  // COMPREPLY, one per line, after typing `vesk WORD` and Tab in a folder
  // holding FILES (a name ending in / is a folder; one under ~/ is in HOME).
  std::string complete_word(const std::string& word, const Names& files = {}) {
    const test::TempDir work, home;
    for (const auto& file : files) {
      const bool in_home = file.rfind("~/", 0) == 0;
      const fs::path path = (in_home ? home.path() : work.path()) / (in_home ? file.substr(2) : file);
      if (file.back() == '/') fs::create_directories(path); else write_file(path, "");
    }
    write_file(dir_ / "word", word);
    write_file(dir_ / "driver.sh",
               "_comp_initialize() {\n"
               "  [ \"$1 $2 $3\" = '-n := --' ] || return 1\n"
               "  words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}\n"
               "}\n"
               "source \"$1\"\n"
               "COMP_WORDS=(\"$2\" \"$3\"); COMP_CWORD=1; COMPREPLY=()\n"
               "_vesk \"$2\" \"$3\" \"$2\"\n"
               "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
               "complete -p vesk vq\n");
    auto run = capture("cd '" + work.path().string() + "' && HOME='" + home.path().string() + "' VESK_VAULT='" +
                       vault_.root().string() + "' bash '" + (dir_ / "driver.sh").string() + "' '" +
                       script().string() + "' '" + vesk_program() + "' \"$(cat '" + (dir_ / "word").string() +
                       "')\"");
    return run.out;
  }

  test::TempDir dir_;
  FixtureVault vault_;
};

TEST_F(CompletionScript, ParsesAsBash) {
  EXPECT_EQ(capture("bash -n '" + script().string() + "' 2>&1 && echo ok").out, "ok\n");
}

// Each reply is the text that replaces the word, quoted for the shell; with
// two or more, the first is what the word becomes: the candidates' common
// start when it keeps what was typed, else the word as typed.
TEST_F(CompletionScript, CompletesNotesAfterFilesQuotedAsTyped) {
  const std::string registered = "complete -F _vesk vesk\ncomplete -F _vesk vq\n";
  struct Case {
    std::string word;
    Names files;
    std::string replies;
  } cases[] = {
      {"pl", {}, "pl\nPlan\nplan\\ b\n"},
      {"plan\\ ", {}, "plan\\ b\n"},
      {"wo", {}, "Work/Plan\n"},
      {"'wo", {}, "'Work/Plan'\n"},          // inside the quote that was typed
      {"\"wo", {}, "\"Work/Plan\"\n"},
      {"\"plan b\"", {}, "plan\\ b\n"},      // closed quotes: the whole word is replaced
      {"pl", {"plot 1"}, "pl\nplot\\ 1\nPlan\nplan\\ b\n"},
      {"pl", {"Plan"}, "pl\nPlan\nplan\\ b\n"},  // a note and a file of one name: one candidate
      {"./pl", {"plot 1", "plot 2"}, "./plot\\ \n./plot\\ 1\n./plot\\ 2\n"},
      {"'./pl", {"plot 1", "plot 2"}, "'./plot \n'./plot 1'\n'./plot 2'\n"},
      {"f", {"f`id`", "f$x"}, "f\nf\\$x\nf\\`id\\`\n"},
      {"~/m", {"~/my doc", "~/mail/"}, "~/m\n~/mail/\n~/my\\ doc\n"},  // the tilde stays bare
      {"~dr", {}, "\n"},                     // a note "~draft" exists, but ~ starts a path
      {"\\~d", {}, "\\~draft\n"},           // quoted, it begins a name
      {"'~d", {}, "'~draft'\n"},
      {"\\~r", {"~root"}, "\\~root\n"},      // a file, not root's home folder
      {"'$(", {"$(touch x)1", "$(touch x)2"}, "'$(touch x)\n'$(touch x)1'\n'$(touch x)2'\n"},
      // A control character stays quoted on its own, so a common start
      // quotes as the start of each name.
      {"x", {"x\rA", "x\rB"}, "x$'\\r'\nx$'\\r'A\nx$'\\r'B\n"},
      {"x$'\\r'A", {"x\rA", "x\rB"}, "x$'\\r'A\n"},
      {"/pl", {}, "\n"},
      {"$HO", {"x"}, "\n"},                   // only the shell can read an expansion
      {"a;b", {"x"}, "\n"},
      {"+12", {}, "\n"},
      {"--se", {}, "--settings\n--service\n--setup\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_word(c.word, c.files), c.replies + registered) << c.word;
}

// An interactive bash on a terminal, started with an rc file in a working
// folder. `type` sends lines of keys (Tab included) and returns, for each, the
// arguments that `vesk` ran with as "<arg><arg>...", or "" when it didn't run;
// SCREEN, when given, receives all the terminal showed. In the rc, `vesk` is a
// function that prints "ARGS" and its arguments, and answers --complete from
// the real client with VESK_VAULT set.
class Terminal {
 public:
  static std::string rc_prelude(const fs::path& vault) {
    return "PS1='READY$ '\n"
           "vesk() {\n"
           "  if [ \"${1-}\" = --complete ]; then VESK_VAULT='" + vault.string() + "' '" + vesk_program() +
           "' \"$@\"; return; fi\n"
           "  local line=ARGS; for a; do line+=\"<$a>\"; done; printf '%s\\n' \"$line\"\n"
           "}\n";
  }

  static std::vector<std::string> type(const fs::path& rc, const fs::path& cwd, const std::vector<std::string>& lines,
                                       std::string* screen_shown = nullptr) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("TERM", "dumb", 1);
      setenv("INPUTRC", "/dev/null", 1);
      execlp("bash", "bash", "--noprofile", "--rcfile", rc.c_str(), "-i", nullptr);
      _exit(127);
    }
    std::string screen;
    // Reads until the prompt has shown up `count` times; a bound, not a timing check.
    auto prompts = [&] {
      std::size_t n = 0;
      for (auto at = screen.find(PROMPT); at != std::string::npos; at = screen.find(PROMPT, at + 1)) ++n;
      return n;
    };
    auto read_prompts = [&](std::size_t count) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (prompts() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        char buf[4096];
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n <= 0) break;
        screen.append(buf, static_cast<std::size_t>(n));
      }
      return prompts() >= count;
    };
    std::vector<std::string> runs;
    bool alive = read_prompts(1);
    for (const auto& line : lines) {
      if (!alive) {
        runs.push_back("(no prompt)");
        continue;
      }
      const std::size_t from = screen.size();
      (void)!write(terminal, line.data(), line.size());
      if (!read_prompts(prompts() + 1)) {
        // Left waiting for more (an open quote): cancel the line.
        (void)!write(terminal, "\x03", 1);
        alive = read_prompts(prompts() + 1);
      }
      const auto at = screen.find("ARGS", from);
      runs.push_back(at == std::string::npos ? "" : screen.substr(at + 4, screen.find_first_of("\r\n", at) - at - 4));
    }
    (void)!write(terminal, "exit\n", 5);
    // Closed before the wait: a shell hung up on may still write to the
    // terminal, which blocks once nobody reads it.
    close(terminal);
    kill(pid, SIGHUP);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (screen_shown) *screen_shown = screen;
    return runs;
  }

 private:
  static constexpr std::string_view PROMPT = "READY$ ";
};

// The bash-completion 2.12 word splitting stood in.
class CompletionOnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* note : {"plan b.md", "Plan.md", "it's (x).md", "a & b;c.md"}) write_file(vault_ / note, "x\n");
    write_file(work_ / "a & x.txt", "");
    write_file(dir_ / "vesk", completion_script_text());
    write_file(dir_ / "rc",
               Terminal::rc_prelude(vault_.path()) +
               "_comp_initialize() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}; }\n"
               "source '" + (dir_ / "vesk").string() + "'\n");
  }

  test::TempDir dir_, vault_, work_;
};

TEST_F(CompletionOnATerminal, NamesWithSpacesAndShellCharactersStayOneArgument) {
  const std::vector<std::string> runs = Terminal::type(dir_ / "rc", work_.path(), {
      "vesk plan\\ \t\n",    // no file matches
      "vesk it\t\n",           // ' ( )
      "vesk \"plan b\t\n",     // inside an open quote
      "vesk a\\ \tb\t\n",     // a file matches first, then only the note: & ;
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"<plan b>", "<it's (x)>", "<plan b>", "<a & b;c>"}));
}

constexpr const char* SYSTEM_COMPLETION = "/usr/share/bash-completion/bash_completion";

// Lines of an rc that load the bash-completion Debian 12 ships (2.11), or for
// "2.12" its interface, stood in by 2.11's own helpers under their 2.12 names.
std::string bash_completion_rc(std::string_view flavour) {
  std::string rc = std::string("source ") + SYSTEM_COMPLETION + "\n";
  if (flavour == "2.12") {
    rc +=
        "eval \"$(declare -f _init_completion | sed 1s/_init_completion/_v211_init/)\"\n"
        "eval \"$(declare -f _filedir | sed 1s/_filedir/_v211_filedir/)\"\n"
        "unset -f _init_completion _filedir\n"
        "_comp_initialize() { [[ $1 == -n && $3 == -- ]] || return 1; _v211_init -n \"$2\"; }\n"
        "_comp_compgen_filedir() { _v211_filedir \"$@\"; }\n";
  }
  return rc;
}

std::string flavour_name(const testing::TestParamInfo<const char*>& flavour) {
  return std::string(flavour.param) == "2.11" ? "v2_11" : "v2_12";
}

// A vault may be shared, so its names are hostile: completing one must put
// exactly that name on the line, as one argument, and run nothing. Under the
// bash-completion that Debian 12 ships (2.11) and under the 2.12 interface.
class HostileNames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(SYSTEM_COMPLETION)) GTEST_SKIP() << "bash-completion is not installed";
    // A program that leaves a mark if anything ever runs it.
    test::stand_in(bin_.path(), "evil", "touch '" + (work_ / "ran-evil").string() + "'\n");
    for (const auto& [name, typed] : hostile_notes()) write_file(vault_ / (name + ".md"), "x\n");
    for (const auto& [name, keys] : shared_starts()) write_file(vault_ / (name + ".md"), "x\n");
    write_file(work_ / "f`touch ran-file`", "");
    fs::create_directories(work_ / "dir $(touch ran-dir)");
    write_file(dir_ / "vesk", completion_script_text());
  }

  // The rc ends with SETTING.
  fs::path rc(const std::string& setting) {
    write_file(dir_ / "rc", Terminal::rc_prelude(vault_.path()) + bash_completion_rc(GetParam()) + "source '" +
                                (dir_ / "vesk").string() + "'\n" + setting + "\n");
    return dir_ / "rc";
  }

  // Each note name, and what is typed before Tab to reach it alone.
  std::vector<std::pair<std::string, std::string>> hostile_notes() const {
    return {
        {"g`touch ran-g`", "g"},
        {"x`" + (bin_ / "evil").string() + "`", "x"},
        {"n$HOME", "n"},
        {"s$(touch ran-s)", "s"},
        {"c;touch ran-c", "c"},
        {"a&touch ran-a", "a"},
        {"p|touch ran-p", "p"},
        {"r<in>out", "r"},
        {"q\"uo'te", "q"},
        {"b\\ack", "b"},
        {"h!story !!", "h"},
        {"#hash", "\\#"},
        {"-dash", "\\-"},
        {"t/~tilde", "t"},
        {"*star?[x]", "\\*"},
        {"o pen  space", "o"},
        {"Äpfel ü", "Ä"},
        {"w\tx", "w"},
        {"k=v:w", "k="},
        {"y:z", "y:"},
    };
  }

  // Notes two by two with a common start, and the keys that reach each: Tab
  // completes the start, a last character and Tab the name.
  std::vector<std::pair<std::string, std::string>> shared_starts() const {
    return {
        {"$(touch ran-d)1", "'$\t\t1\t"},  // bash-completion 2.11 ran it at the second Tab
        {"$(touch ran-d)2", "\\$\t2\t"},
        {"~tilde 1", "'~\t1\t"},
        {"~tilde 2", "\\~\t2\t"},
        {"j\tA", "j\tA\t"},
        {"j\tB", "j\tB\t"},
        {"l\x1b" "A", "l\tA\t"},
        {"l\x1b" "B", "\"l\tB\t"},
        {"u\x7f" "A", "u\tA\t"},
        {"u\x7f" "B", "'u\tB\t"},
        {"v\x01" "A", "v\tA\t"},
        {"v\x01" "B", "v\tB\t"},
    };
  }

  test::TempDir dir_, vault_, work_, bin_;
};

TEST_P(HostileNames, CompleteToExactlyTheNameAndRunNothing) {
  struct Case {
    std::string keys, args;
  };
  std::vector<Case> cases;
  for (const auto& [name, typed] : hostile_notes()) cases.push_back({"vesk " + typed + "\t\n", "<" + name + ">"});
  // Inside a quote the user opened.
  for (const auto& [name, typed] : hostile_notes()) {
    if (typed.size() != 1) continue;
    cases.push_back({"vesk \"" + typed + "\t\n", "<" + name + ">"});
    cases.push_back({"vesk '" + typed + "\t\n", "<" + name + ">"});
  }
  for (const auto& [name, keys] : shared_starts()) cases.push_back({"vesk " + keys + "\n", "<" + name + ">"});
  // Files and folders of the working folder are quoted too.
  cases.push_back({"vesk f\t\n", "<f`touch ran-file`>"});
  cases.push_back({"vesk di\t\n", "<dir $(touch ran-dir)/>"});
  cases.push_back({"vesk \"di\t\n", "<dir $(touch ran-dir)/>"});

  std::vector<std::string> keys, expected;
  for (const auto& c : cases) {
    keys.push_back(c.keys);
    expected.push_back(c.args);
  }
  // Also with readline ignoring case, which has the candidates leave out a
  // quote that was typed.
  for (const std::string setting : {"", "bind 'set completion-ignore-case on'"}) {
    SCOPED_TRACE("setting: " + setting);
    const std::vector<std::string> runs = Terminal::type(rc(setting), work_.path(), keys);
    ASSERT_EQ(runs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(runs[i], expected[i]) << "typed: " << cases[i].keys;
  }
  std::vector<std::string> marks;
  for (const auto& entry : fs::directory_iterator(work_.path()))
    if (entry.path().filename().string().rfind("ran-", 0) == 0) marks.push_back(entry.path().filename());
  EXPECT_EQ(marks, std::vector<std::string>{}) << "a name ran as a command";
}

INSTANTIATE_TEST_SUITE_P(BashCompletion, HostileNames, testing::Values("2.11", "2.12"), flavour_name);

// Settings people keep in their ~/.bashrc. Under each, notes complete as with
// the defaults and files as bash's own file completion gives them (here
// `lsx`, a command with no completion of its own), no error shows, and the
// shell's options and IFS and GLOBIGNORE are as they were.
class UserShellSettings : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(SYSTEM_COMPLETION)) GTEST_SKIP() << "bash-completion is not installed";
    for (const char* note : {"zeta.md", "Doc notes.md", "Plan.md", "plan b.md"}) write_file(vault_ / note, "x\n");
    for (const char* file : {"my file.txt", "zed.txt", "ZED.txt", ".hidden", "Docs/", "sub/", "sub/visible.md",
                             "sub/.secret.md", "README.md", "Todo.md", "todo.txt", "Notes.md", "notes.md", "notes.txt"}) {
      const fs::path path = work_ / file;
      if (path.filename().empty()) fs::create_directories(path); else write_file(path, "");
    }
    write_file(dir_ / "vesk", completion_script_text());
  }

  // The rc ends with SETTING.
  fs::path rc(const std::string& setting) {
    write_file(dir_ / "rc",
               Terminal::rc_prelude(vault_.path()) + bash_completion_rc(GetParam()) + "source '" +
               (dir_ / "vesk").string() + "'\n"
               "lsx() { vesk \"$@\"; }\n"
               "_lsx() { :; }\n"
               "complete -o default -F _lsx lsx\n"
               "state() { { echo \"$-\"; shopt -p; set +o; declare -p IFS GLOBIGNORE; } >\"$1\" 2>&1; }\n" +
               setting + "\n");
    return dir_ / "rc";
  }

  std::string state(const char* name) const { return test::read_file(dir_ / name); }

  // Keys after "vesk ", the arguments it runs with, and whether bash's own
  // file completion gives the same.
  struct Case {
    std::string keys, args;
    bool as_bash_own;
  };

  // Types each case under SETTING, for vesk and where asked for lsx too.
  void expect_runs(const std::string& setting, const std::vector<Case>& cases) {
    SCOPED_TRACE("setting: " + setting);
    std::vector<std::string> keys{"state '" + (dir_ / "before").string() + "'\n"};
    for (const auto& c : cases) {
      keys.push_back("vesk " + c.keys);
      if (c.as_bash_own) keys.push_back("lsx " + c.keys);
    }
    keys.push_back("state '" + (dir_ / "after").string() + "'\n");
    fs::remove(dir_ / "before");
    fs::remove(dir_ / "after");
    std::string screen;
    const std::vector<std::string> runs = Terminal::type(rc(setting), work_.path(), keys, &screen);
    ASSERT_EQ(runs.size(), keys.size());
    std::size_t at = 1;
    for (const auto& c : cases) {
      EXPECT_EQ(runs[at++], c.args) << "vesk " << c.keys;
      if (c.as_bash_own) {
        EXPECT_EQ(runs[at++], c.args) << "bash's own: lsx " << c.keys;
      }
    }
    EXPECT_EQ(screen.find("bash:"), std::string::npos) << screen;
    EXPECT_NE(state("before"), "");
    EXPECT_EQ(state("after"), state("before"));
  }

  test::TempDir dir_, vault_, work_;
};

TEST_P(UserShellSettings, CompleteAsWithTheDefaultsAndLeaveTheShellAsItWas) {
  const std::string settings[] = {
      "",
      "shopt -s failglob",
      "set -f",
      "set -u",
      "GLOBIGNORE='*.txt'",
      "shopt -s nocaseglob",
      "shopt -s dotglob",
      "IFS=:",
      "unset IFS",
      "shopt -s failglob nocaseglob; set -fu; GLOBIGNORE='*.txt'; IFS=:",
  };
  const std::vector<Case> cases = {
      {"zet\t\n", "<zeta>", false},
      {"my\\ f\t\n", "<my file.txt>", true},
      {"zzz\t\n", "<zzz>", true},
      {"\tX\n", "<X>", true},  // an empty word: the line is kept
      {"Doc\ts\t\n", "<Docs/>", false},
      {"\"pl\tan b\t\n", "<plan b>", false},
      {"zed\t\n", "<zed.txt>", true},
      {"..\t\n", "<../>", true},
      {"sub/..\t\n", "<sub/../>", true},
      {".h\t\n", "<.hidden>", true},
      {"--qu\t\n", "<--quit>", false},
      {"-\t\n", "<->", false},
  };
  for (const auto& setting : settings) expect_runs(setting, cases);
}

// Readline's completion-ignore-case and match-hidden-files, as a user's
// ~/.inputrc sets them: files are offered as bash's own file completion offers
// them, and the word becomes what it makes of it, also under the shell
// settings above.
TEST_P(UserShellSettings, FilesFollowTheReadlineSettingsAsBashOwn) {
  const std::string ignore_case = "bind 'set completion-ignore-case on'";
  const std::string no_hidden = "bind 'set match-hidden-files off'";
  const std::string settings[] = {
      ignore_case,
      no_hidden,
      ignore_case + "; " + no_hidden + "; shopt -s failglob nocaseglob; set -fu; GLOBIGNORE='*.txt'; IFS=:",
  };
  // Keys after "vesk " and "lsx ", and the arguments both run with under
  // each of the settings.
  const struct {
    std::string keys, args[3];
  } cases[] = {
      {"rea\t\n", {"<README.md>", "<rea>", "<README.md>"}},
      {"my\\ F\t\n", {"<my file.txt>", "<my F>", "<my file.txt>"}},
      // Of names that differ in case, the common start takes the case of
      // one that begins as typed, else the first's.
      {"no\t\n", {"<notes.>", "<notes.>", "<notes.>"}},
      {"\"no\tx\"\n", {"<notes.x>", "<notes.x>", "<notes.x>"}},
      {"TO\t\n", {"<Todo.>", "<TO>", "<Todo.>"}},
      {"sub/VIS\t\n", {"<sub/visible.md>", "<sub/VIS>", "<sub/visible.md>"}},
      {"SUB/vis\t\n", {"<SUB/vis>", "<SUB/vis>", "<SUB/vis>"}},  // a folder is taken as typed
      {".H\t\n", {"<.hidden>", "<.H>", "<.hidden>"}},
      // A hidden name only when the name typed begins with a dot.
      {"sub/\t\n", {"<sub/>", "<sub/visible.md>", "<sub/visible.md>"}},
      {"sub/.\t\n", {"<sub/.>", "<sub/.>", "<sub/.>"}},
      {"sub/.s\t\n", {"<sub/.secret.md>", "<sub/.secret.md>", "<sub/.secret.md>"}},
      {"sub/..\t\n", {"<sub/../>", "<sub/../>", "<sub/../>"}},
  };
  for (std::size_t i = 0; i < std::size(settings); ++i) {
    std::vector<Case> typed;
    for (const auto& c : cases) typed.push_back({c.keys, c.args[i], true});
    expect_runs(settings[i], typed);
  }
}

INSTANTIATE_TEST_SUITE_P(BashCompletion, UserShellSettings, testing::Values("2.11", "2.12"), flavour_name);

}  // namespace
}  // namespace vesk
