/*
 * Closes a run once the finished tape has been joined. runStages calls cleanUp,
 * launchFinishedTape, reportFinishedTape and signOff in that order, so the intermediate files are
 * removed before the tape opens, and its path is printed after the launch.
 */
#include "driver/finish.h"

#include "core/own_files.h"
#include "platform/files.h"
#include "platform/process.h"

std::vector<std::string> cleanUpList(const BuildState& state) {
  std::vector<std::string> paths;
  for (const char* name : ownFiles::includeFiles) paths.push_back(state.inAsm(name));
  for (const char* name : ownFiles::baseFiles) paths.push_back(state.inBase(name));
  return paths;
}

void cleanUp(BuildState& state) {
  if (state.noCleanup) return;
  state.console->setColour(colour::yellow);
  // The label stays open here, and "...done!" completes the same line after the removals.
  state.console->printText("Cleaning up....");
  for (const std::string& path : cleanUpList(state)) platform::removeFile(path);
  state.console->printLine("...done!");
}

void launchFinishedTape(BuildState& state, const std::string& path) {
  if (state.noLaunch) return;
  state.console->setColour(colour::lightCyan);
  state.console->printLine("");
  state.console->printLine("Trying to launch...");
  // The run works from inside the asm folder, so a bare name such as mygame.tap is first made
  // absolute from baseDir.
  platform::openWithAssociatedProgram(state.resolveFromBase(path), state.baseDir);
}

void reportFinishedTape(BuildState& state, const std::string& path) {
  state.console->setColour(colour::lightGreen);
  state.console->printLine("Finished tape\t\t: " + path);
}

void signOff(BuildState& state) {
  Console& console = *state.console;
  console.setColour(colour::lightRed);
  console.printLine("");
  console.printLine("KTHNXBAI!");
  console.setColour(colour::lightBlue);
  console.printLine("17/09/17 03:09am vrell");
  console.pauseFor(2000);
  console.setColour(colour::grey);
}
