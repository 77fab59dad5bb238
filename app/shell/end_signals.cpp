#include "app/shell/end_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <glib-unix.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/quit.hpp"
#include "app/shell/service.hpp"
#include "app/window/document/save_plan.hpp"

namespace vesk {

namespace {

struct EndingSignal {
  int number;
  const char* name;
};
constexpr EndingSignal ENDING_SIGNALS[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

struct Watch {
  std::weak_ptr<AppState> state;
  std::vector<int> handled;
};

Watch& watch() {
  static Watch w;
  return w;
}

bool ignored(int signum) {
  struct sigaction current {};
  return sigaction(signum, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Runs from the main loop, never in a signal handler: the edits are saved
// while nothing else runs.
gboolean on_ending_signal(gpointer data) {
  const auto& sig = *static_cast<const EndingSignal*>(data);
  // From here another signal ends the process at once: saving a long note
  // takes a while, and the user asked twice.
  for (const int s : watch().handled) signal(s, SIG_DFL);
  if (const std::shared_ptr<AppState> state = watch().state.lock()) {
    const std::string unsaved = signal_end_log(sig.name, save_every_window(*state));
    std::fputs(unsaved.c_str(), stderr);
    stop_listening(*state);
  }
  std::fflush(nullptr);
  // Ends as the signal would have, so that whoever waits sees it.
  raise(sig.number);
  _exit(128 + sig.number);
}

}  // namespace

void end_on_signals(const std::shared_ptr<AppState>& state) {
  watch().state = state;
  for (const EndingSignal& sig : ENDING_SIGNALS) {
    if (ignored(sig.number)) continue;
    watch().handled.push_back(sig.number);
    g_unix_signal_add(sig.number, on_ending_signal, const_cast<EndingSignal*>(&sig));
  }
}

}  // namespace vesk
