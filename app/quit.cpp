/*
 * Tries to save every window's document, replies to the requester with the outcome built from the
 * titles still unsaved, and quits the application only when that reply's status is 0.
 */
#include "app/quit.hpp"

#include "app/window/save.hpp"
#include "app/window/save_plan.hpp"

namespace vesk {

std::optional<std::string> next_unsaved_title(WindowIterator& it, WindowIterator end) {
  while (it != end) {
    // Steps past the window before saving, so the next call resumes after it and cannot report it
    // twice.
    WindowState& w = **it++;
    if (save_document(w, true)) continue;
    const char* title = gtk_window_get_title(GTK_WINDOW(w.window));
    return std::string(title ? title : "");
  }
  return std::nullopt;
}

int quit_all(GApplication* application, AppState& app, const RequestOrigin& origin) {
  // A copy: saving must not see the list change under it.
  const std::vector<std::shared_ptr<WindowState>> windows = app.windows;
  std::vector<std::string> unsaved;
  WindowIterator it = windows.begin();
  while (auto title = next_unsaved_title(it, windows.end())) unsaved.push_back(std::move(*title));
  const QuitReply answer = quit_reply(unsaved);
  send_reply(origin, answer.status, answer.text);
  if (answer.status == 0) g_application_quit(application);
  return answer.status;
}

}  // namespace vesk
