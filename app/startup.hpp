// The entry point of vesk-app and its one-time start-up.
#pragma once

namespace vesk {

int app_main(int argc, char** argv);

}  // namespace vesk
