// Process entry: the command-line runner.
#include <cstdio>
#include "hw/hw.h"

int main(int argc, char **argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: stratovane IMAGE [options]\n");
    return 2;
  }
  return 0;
}
