/*
 * Builds the console before the state that points to it, then returns runBuild's result as the
 * exit code.
 */
#include "driver/real_console.h"
#include "driver/run.h"
#include "inputs/command_line.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::installTerminationHandler();
  RealConsole console;
  BuildState state = BuildState::startUp(console);
  state.parameters = platform::commandLineParameters(argc, argv, splitCommandLine);
  return runBuild(state);
}
