/*
 * Hands the command line to vesk::run_client and exits with the status it returns.
 */
#include "client/cli.hpp"

int main(int argc, char** argv) { return vesk::run_client(argc, argv); }
