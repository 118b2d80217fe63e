/*
 * Generates the Z80 text that starts songs by number. irIncludeAsmLines makes the dispatcher,
 * which compares A with each number and calls the matching mus label; musicPlaybackAsmLines makes
 * the routines behind those labels, so both need the same songCount.
 */
#include "asmgen/playback_includes.h"

#include "asmgen/include_writer.h"
#include "core/own_files.h"

std::vector<std::string> musicPlaybackAsmLines(int songCount, int playerOrg) {
  std::vector<std::string> lines;
  std::string destination = "MUSICSTART";
  for (int n = 1; n <= songCount; ++n) {
    // Grows by one term per song: song 3 gets MUSICSTART+MUSLEN1+MUSLEN2.
    if (n > 1) destination += "+MUSLEN" + std::to_string(n - 1);
    lines.push_back("mus" + std::to_string(n) + ":");
    lines.push_back("call msetup");
    lines.push_back("ld hl," + destination);
    // The address has to be in place before the call; with the default player this is ld
    // (49153),hl and then call 49152.
    lines.push_back("ld (" + std::to_string(playerOrg + 1) + "),hl");
    lines.push_back("call " + std::to_string(playerOrg));
    lines.push_back("ret");
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> irIncludeAsmLines(int songCount) {
  std::vector<std::string> lines;
  for (int n = 1; n <= songCount; ++n) {
    lines.push_back("cp " + std::to_string(n));
    lines.push_back("call z,mus" + std::to_string(n));
  }
  // Only pads: three songs fill 6 lines and blank ones follow up to 19.
  lines.resize(6 * songCount + 1);
  return lines;
}

void writeMusicPlaybackAsm(BuildState& state, int songCount, int playerOrg, bool report) {
  writeIncludeFile(state, ownFiles::musicPlaybackAsm, musicPlaybackAsmLines(songCount, playerOrg),
                   report ? IncludeReport::generatingLine : IncludeReport::none);
}

void writeIrIncludeAsm(BuildState& state, int songCount) {
  writeIncludeFile(state, ownFiles::irIncludeAsm, irIncludeAsmLines(songCount));
}
