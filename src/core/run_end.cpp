/*
 * Both kinds of report set errorReported and end an open label before the colour changes.
 * errorLine then returns to its caller, while fatalExit throws RunEnded, which unwinds the stages
 * up to runBuild.
 */
#include "core/run_end.h"

void errorLine(BuildState& state, const std::string& message, ErrorColour colour) {
  state.errorReported = true;
  state.console->endLine();
  if (colour == ErrorColour::lightRed) state.console->setColour(colour::lightRed);
  state.console->printLine(message);
  if (colour == ErrorColour::lightRed) state.console->setColour(colour::grey);
}

void fatalExit(BuildState& state, const FatalReport& report) {
  state.errorReported = true;
  state.console->endLine();
  if (report.colour == ErrorColour::lightRed) state.console->setColour(colour::lightRed);
  for (const std::string& line : report.lines) state.console->printLine(line);
  if (report.pauseBeforeEnd > 0) state.console->pauseFor(report.pauseBeforeEnd);
  state.console->setColour(colour::grey);
  // Comes on top of pauseBeforeEnd: a report with 500 there asks for 2500 ms in all.
  state.console->pauseFor(2000);
  throw RunEnded{};
}

void fatalExit(BuildState& state, const std::string& message) {
  fatalExit(state, FatalReport{{message}});
}
