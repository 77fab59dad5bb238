// app/shell: the process. Start-up, the command line and its options, the
// service and its replies, quitting, theme watching, bench timing.
// May use everything below: diagnostics, window, view, render, style, vault, edit.
//
// The entry point of vesk-app and its one-time start-up.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace vesk {

// Runs the application, then ends the process with its status.
int app_main(int argc, char** argv);

// The application identifier: `value` (VESK_APP_ID, null when unset) when it
// is a valid application id, else the built-in one.
std::string application_id(const char* value);

// A scripted run is a process of its own, so that it never hands itself to
// a running vesk-app (the service): its log and its end belong to the caller.
// `args` includes the program's name.
GApplicationFlags application_flags(const std::vector<std::string>& args);

}  // namespace vesk
