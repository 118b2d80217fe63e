#include "driver/run.h"

#include "asmgen/input_includes.h"
#include "asmgen/playback_includes.h"
#include "asmgen/song_includes.h"
#include "core/run_end.h"
#include "core/settings.h"
#include "driver/finish.h"
#include "inputs/options.h"
#include "inputs/songs.h"
#include "platform/files.h"
#include "tape/basic_loader.h"
#include "tape/tape_join.h"
#include "tools/assembly.h"
#include "tools/compression.h"

namespace {

void printBanner(BuildState& state) {
  Console& console = *state.console;
  console.setColour(colour::white);
  console.printLine(state.titleText);
  console.setColour(colour::yellow);
  console.printLine(settings::downloadPage);
  console.printLine(settings::userGroup);
  console.printLine("");
  console.setColour(colour::lightGreen);
}

void enterWorkingFolder(BuildState& state) {
  const char separator = platform::pathSeparator();
  state.baseDir = platform::currentDirectory();
  if (state.baseDir.empty() || state.baseDir.back() != separator) state.baseDir += separator;
  // Every relative path from here on ("../game.tap") is taken from the asm folder.
  if (!platform::changeDirectory(state.baseDir + "asm")) {
    fatalExit(state, "ERROR!! Could not find asm folder in " + state.baseDir);
  }
}

void runStages(BuildState& state) {
  makeScreenTape(state);
  parseOptions(state);
  writeVariableAsm(state);
  state.songCount = findSongs(state);
  writeMusicSizesAsm(state);
  writeMusicDepacksAsm(state, state.songCount);
  writeMusicPlaybackAsm(state, state.songCount);
  writeIrIncludeAsm(state, state.songCount);
  writeMusicAsm(state, state.songCount);
  compressSongs(state, state.songCount);
  assemblePlayer(state);
  readLoaderStatements(state);
  buildLoader(state);
  makeCodeTape(state);
  joinTapes(state);
  cleanUp(state);
  launchFinishedTape(state);
  signOff(state);
}

}  // namespace

int runBuild(BuildState& state) {
  try {
    printBanner(state);
    enterWorkingFolder(state);
    runStages(state);
  } catch (const RunEnded&) {
  }
  return state.errorReported ? 1 : 0;
}
