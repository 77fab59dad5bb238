#include "app/shell/quit.hpp"

#include "app/shell/service.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/save_plan.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/editing/edit.hpp"

namespace vesk {

namespace {

// A live edit goes into the source before the save, and the window shows
// the note read, where the user left it, whether or not the save succeeds.
bool commit_and_save(WindowState& w) {
  if (!w.edit) return save_document(w, true);
  const ReadingAnchor anchor = scroll_anchor(w);
  commit_edit(w);
  const bool saved = save_document(w, true);
  restore_location(w, anchor);
  return saved;
}

}  // namespace

std::optional<std::string> next_unsaved_title(WindowIterator& it, WindowIterator end) {
  while (it != end) {
    WindowState& w = **it++;
    if (commit_and_save(w)) continue;
    const char* title = gtk_window_get_title(GTK_WINDOW(w.window));
    return std::string(title ? title : "");
  }
  return std::nullopt;
}

std::vector<std::string> save_every_window(const AppState& app) {
  // A copy: saving must not see the list change under it.
  const std::vector<std::shared_ptr<WindowState>> windows = app.windows;
  std::vector<std::string> unsaved;
  WindowIterator it = windows.begin();
  while (auto title = next_unsaved_title(it, windows.end())) unsaved.push_back(std::move(*title));
  return unsaved;
}

int quit_all(GApplication* application, AppState& app, const RequestOrigin& origin) {
  const QuitReply answer = quit_reply(save_every_window(app));
  // A request that comes after the answer must find no service here that
  // is about to end unanswered.
  if (answer.status == 0) stop_listening(app);
  send_reply(origin, answer.status, answer.text);
  if (answer.status == 0) g_application_quit(application);
  return answer.status;
}

}  // namespace vesk
