#include "driver/finish.h"

#include "platform/files.h"
#include "platform/process.h"

std::vector<std::string> cleanUpList(const BuildState& state) {
  return {
      state.inAsm("music.asm"),        state.inAsm("irinclude.asm"),
      state.inAsm("musicdepacks.asm"), state.inAsm("musicplayback.asm"),
      state.inAsm("musicsizes.asm"),   state.inAsm("variable.asm"),
      state.inAsm("gamestart.asm"),    state.inBase("cadenzor.tap"),
      state.inBase("cadenzor.bin"),    state.inBase("cadenzor.sym"),
      state.inBase("screen.tap"),      state.inBase("TEVCode.tap"),
      state.inBase("cadenzorbas.tap"),
  };
}

void cleanUp(BuildState& state) {
  if (state.noCleanup) return;
  state.console->setColour(colour::yellow);
  state.console->printText("Cleaning up....");
  for (const std::string& path : cleanUpList(state)) platform::removeFile(path);
  state.console->printLine("...done!");
}

void launchFinishedTape(BuildState& state) {
  state.console->setColour(colour::lightCyan);
  state.console->printLine("");
  state.console->printLine("Trying to launch...");
  platform::openWithAssociatedProgram(state.baseDir + state.finishedTapeName, state.baseDir);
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
