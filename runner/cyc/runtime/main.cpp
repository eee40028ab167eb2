// Process entry: hands the command line to the runner, which owns every message and exit code.
// Nothing else belongs here, so tests and benchmarks can drive the same runner in-process.
#include "runtime/cli.h"

int main(int argc, char **argv) { return cyc_main(argc, argv); }
