/*
 * Moves blocking work on the Markdown default to a worker and lands its result on the main loop.
 * start_job packs the input and the landing function into a GTask, the body returns an owned
 * pointer, and job_done passes that to the landing. The landings hold the window weakly and do
 * nothing once it is gone. A switch always ends in a fresh query while the window lives.
 */
#include "app/window/settings/markdown_jobs.hpp"

#include <functional>
#include <new>

#include "app/gobj.hpp"
#include "app/window/document/status.hpp"
#include "app/window/settings/settings_page.hpp"
#include "app/window/settings/settings_rows.hpp"

namespace vesk {

namespace {

// What the main loop does with a job's owned result (null: the worker ended
// without one).
template <class Out>
using Landing = std::function<void(std::unique_ptr<Out>)>;

// Takes back the landing function that start_job allocated, so it is freed after its single call.
template <class Out>
void job_done(GObject*, GAsyncResult* result, gpointer user) {
  std::unique_ptr<Landing<Out>> land(static_cast<Landing<Out>*>(user));
  GError* error = nullptr;
  std::unique_ptr<Out> out(static_cast<Out*>(g_task_propagate_pointer(G_TASK(result), &error)));
  const GErrorPtr dropped(error);  // a job that failed lands with nothing
  (*land)(std::move(out));
}

// Runs `body` on a worker with `input` as the task's data; `land` gets the
// result on this thread's main context.
template <class Out, class In>
void start_job(std::unique_ptr<In> input, GTaskThreadFunc body, Landing<Out> land) {
  // The local reference may go at the end of this function, since GTask keeps itself alive until
  // its callback has run.
  const auto task = Ref<GTask>::adopt(g_task_new(nullptr, nullptr, job_done<Out>, new Landing<Out>(std::move(land))));
  if (input) g_task_set_task_data(task.get(), input.release(), [](gpointer p) { delete static_cast<In*>(p); });
  g_task_run_in_thread(task.get(), body);
}

// GTask calls this only for a result nobody collected; g_task_propagate_pointer hands ownership to
// job_done instead.
template <class T>
void delete_as(gpointer p) {
  delete static_cast<T*>(p);
}

void fail(GTask* task) { g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "out of memory"); }

}  // namespace

// A null result is a valid answer here, and the landing treats it like a failed job: both show no
// default application.
void query_markdown_default(GTask* task, gpointer, gpointer, GCancellable*) {
  try {
    auto id = xdg_mime_query_default();
    // Exceptions must not unwind into GLib's C code, so running out of memory becomes a task
    // error.
    g_task_return_pointer(task, id ? new std::string(std::move(*id)) : nullptr, delete_as<std::string>);
  } catch (const std::bad_alloc&) {
    fail(task);
  }
}

void set_markdown_default(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto& request = *static_cast<const MarkdownDefaultRequest*>(data);
  try {
    auto result = switch_markdown_default(request);
    auto* outcome = result ? new MarkdownSwitchOutcome{false, std::move(*result)}
                           : new MarkdownSwitchOutcome{true, result.error()};
    g_task_return_pointer(task, outcome, delete_as<MarkdownSwitchOutcome>);
  } catch (const std::bad_alloc&) {
    fail(task);
  }
}

void run_markdown_query(std::weak_ptr<WindowState> window) {
  start_job<std::string, int>(nullptr, query_markdown_default, [window](std::unique_ptr<std::string> id) {
    auto w = window.lock();
    if (!w) return;
    if (w->settings) w->settings->markdown_app = id ? MarkdownApp::known(std::move(*id)) : MarkdownApp::none();
    refresh_settings(*w);
  });
}

void run_markdown_switch(std::weak_ptr<WindowState> window, MarkdownDefaultRequest request) {
  start_job<MarkdownSwitchOutcome>(std::make_unique<MarkdownDefaultRequest>(std::move(request)), set_markdown_default,
                                   [window](std::unique_ptr<MarkdownSwitchOutcome> outcome) {
                                     auto w = window.lock();
                                     if (!w) return;
                                     if (outcome) show_message(*w, capitalize_first(outcome->text));
                                     // Runs even when no outcome arrived, because the query's
                                     // answer is what replaces the pending state set before the
                                     // switch.
                                     run_markdown_query(window);
                                   });
}

}  // namespace vesk
