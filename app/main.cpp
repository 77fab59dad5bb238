/*
 * Passes the process arguments to vesk::app_main and returns its result.
 */
#include "app/shell/startup.hpp"

int main(int argc, char** argv) { return vesk::app_main(argc, argv); }
