// Benchmark mode: renders frames of every scene and transition off screen, waits for each
// (glFinish), and reports frame times, fragments and how close each scene is to the
// machine's fill rate, then the preparation times.
#pragma once

#include "app/command_line.h"

int runBenchmark(const CommandLine& options);
