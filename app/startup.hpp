// The entry point of vesk-app and its one-time start-up.
#pragma once

#include <string>

namespace vesk {

int app_main(int argc, char** argv);

// The application identifier: `value` (VESK_APP_ID, null when unset) when it
// is a valid application id, else the built-in one.
std::string application_id(const char* value);

}  // namespace vesk
