// Asking and changing the default application for Markdown files runs
// xdg-mime, which may be slow: each job hands one blocking call to a GLib
// worker thread and brings its result back to the main loop.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "app/window/window_state.hpp"
#include "core/desktop_mime.hpp"

namespace vesk {

// What a change of the default reports: a message, or an error's text.
struct MarkdownSwitchOutcome {
  bool failed = false;
  std::string text;
};

// Stores the answer in the window's settings page and refreshes it; a window
// closed meanwhile gets nothing.
void run_markdown_query(std::weak_ptr<WindowState> window);
// Shows the outcome, then queries again.
void run_markdown_switch(std::weak_ptr<WindowState> window, MarkdownDefaultRequest request);

// Worker-thread bodies (GTaskThreadFunc). They touch no window state.
// The query returns an owned std::string (or none); the switch takes its
// MarkdownDefaultRequest as task data and returns a MarkdownSwitchOutcome.
void query_markdown_default(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
void set_markdown_default(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);

}  // namespace vesk
