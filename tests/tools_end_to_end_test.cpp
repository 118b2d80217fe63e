#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tools_fake_tools.h"

namespace {

bool holds(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

// The compressor reads a line from the standard input it shares with cadenzor, prints on
// both outputs and records its arguments; the assembler records its arguments and fails.
void writeFakeTools(const WorkFolder& work, const std::string& folder) {
  writeFakeTool(
      work, folder + "tools/zx7",
      "printf '[%s]' \"$@\" > ../zx7.log\nread -r line\nprintf '%s' \"$line\" > \"$1.zx7\"\n"
      "echo packed\necho 'note from zx7' >&2\n");
  writeFakeTool(
      work, folder + "tools/pasmo",
      "printf '[%s]' \"$@\" >> ../pasmo.log\necho >> ../pasmo.log\necho assembled\nexit 1\n");
}

// One run of the real program (every run ends with a two-second pause, so only one): an
// awkward working folder, a standard input and error shared with the tools, the verbose
// echo, and no code left over from an earlier run kept with "/nc".
TEST(ToolsEndToEnd, VerboseRunInAnAwkwardFolder) {
  WorkFolder work;
  const std::string folder = "Tape & \"Tunes\" $USER; it's \xc3\xa9t\xc3\xa9/";
  const std::string base = work.file(folder);
  work.makeFolder(folder + "asm");
  work.write(folder + "bin/music01.pt3", "song");
  work.write(folder + "game.tap", codeBlocks("GAME", Bytes{1}));
  work.write(folder + "cadenzor.bin", "old code");
  work.write(folder + "cadenzorbas.tap", "old tape");
  writeFakeTools(work, folder);

  const CommandResult result =
      runCommand("cd " + shellQuote(base) + " && printf 'typed\\n' | " +
                 shellQuote(CADENZOR_BINARY) + " /nc /v 2>" + shellQuote(work.file("stderr.txt")));
  const std::string source = "\"" + base + "asm/cadenzor.asm\" ";
  EXPECT_TRUE(holds(result.output,
                    "Compressing \t\t: music01.pt3\n" + base + "tools/zx7 \"" + base +
                        "bin/music01.pt3\"\npacked\n\tCompressed Size     \t: 5 bytes (~ 0kb)\n"
                        "Total compressed size   : 5 bytes\nAssembling code\t\t: \n" +
                        base + "tools/pasmo --err --tapbas " + source + "\"" + base +
                        "cadenzorbas.tap\"\nassembled\nERROR!! pasmo failed with exit code 1\n"))
      << result.output;
  // The failed assembly ends the run, and the code of the earlier run is gone.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(holds(work.read("stderr.txt"), "note from zx7\n"));
  EXPECT_EQ(work.read(folder + "zx7.log"), "[" + base + "bin/music01.pt3]");
  EXPECT_EQ(work.read(folder + "pasmo.log"),
            "[--err][--tapbas][" + base + "asm/cadenzor.asm][" + base + "cadenzorbas.tap]\n");
  EXPECT_FALSE(work.exists(folder + "cadenzor.bin"));
  EXPECT_FALSE(work.exists(folder + "cadenzorbas.tap"));
}

}  // namespace
