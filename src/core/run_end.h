#pragma once

#include <string>
#include <vector>

#include "core/build_state.h"

// The two ways a stage reports trouble: an error line (the run goes on) and fatalExit (the
// run ends). Both set errorReported, so the run ends with exit code 1.

// Thrown by fatalExit and caught where the run is driven; carries nothing, the state says
// what happened.
struct RunEnded {};

enum class ErrorColour {
  lightRed,  // light red for the message, grey after it
  unchanged  // in the colour the report is in, as a few old messages have always been
};

// What fatalExit prints before it ends the run.
struct FatalReport {
  std::vector<std::string> lines;
  ErrorColour colour = ErrorColour::lightRed;
  int pauseBeforeEnd = 0;  // milliseconds, before the common 2000 ms pause
};

// One error line, on a line of its own (a label left open is ended first); the run goes on but
// ends with exit code 1.
void errorLine(BuildState& state, const std::string& message,
               ErrorColour colour = ErrorColour::lightRed);

// Ends a label left open, prints the report's lines, turns grey, pauses 2000 ms and ends the run (exit code 1).
[[noreturn]] void fatalExit(BuildState& state, const FatalReport& report);

// The common case: one light red line.
[[noreturn]] void fatalExit(BuildState& state, const std::string& message);
