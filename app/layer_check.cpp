// The entry point of the layer checks: linking one layer whole with the
// layers below it is the check; the program is never run.
int main() { return 0; }
