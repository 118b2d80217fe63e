#include <gtest/gtest.h>

#include <string>

#include "support/recording_console.h"
#include "support/work_folder.h"
#include "tools/compression.h"
#include "tools_fake_tools.h"

namespace {

// Copies the song as its "compressed" file, so a song's size sets the reported size.
const char* copyingCompressor = "[ -f \"$1\" ] && cp \"$1\" \"$1.zx7\"\nexit 0\n";

std::string compressIn(const std::string& base, int songCount, int verbose = 0) {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = base;
  state.verbose = verbose;
  CurrentDirectory inside(base + "asm");
  compressSongs(state, songCount);
  return console.transcript();
}

TEST(Compression, SizesKilobytesMissingSongsAndTotal) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", copyingCompressor);
  work.write("bin/music01.pt3", std::string(1023, 'a'));
  work.write("bin/music02.pt3", std::string(1024, 'b'));
  work.write("bin/music03.pt3", std::string(2047, 'c'));
  EXPECT_EQ(compressIn(work.path(), 4),
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: 1023 bytes (~ 0kb)\n"
            "Compressing \t\t: music02.pt3\tCompressed Size     \t: 1024 bytes (~ 1kb)\n"
            "Compressing \t\t: music03.pt3\tCompressed Size     \t: 2047 bytes (~ 1kb)\n"
            "Compressing \t\t: music04.pt3\tCompressed Size     \t: -1 bytes (~ 0kb)\n"
            "Total compressed size   : 4093 bytes\n");
}

TEST(Compression, OneSongGivesOneLineAndItsTotal) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", copyingCompressor);
  work.write("bin/music01.pt3", std::string(3000, 'a'));
  EXPECT_EQ(compressIn(work.path(), 1),
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: 3000 bytes (~ 2kb)\n"
            "Total compressed size   : 3000 bytes\n");
}

TEST(Compression, VerboseShowsTheCommandAndTheCompressorsLines) {
  WorkFolder work;
  const std::string tool =
      writeFakeTool(work, "tools/zx7", "printf 'packed\\r\\n'\nprintf 'xyz' > \"$1.zx7\"\n");
  work.write("bin/music01.pt3", "song");
  const std::string song = work.file("bin/music01.pt3");
  EXPECT_EQ(compressIn(work.path(), 1, 1),
            "Compressing \t\t: music01.pt3\n" + tool + " \"" + song +
                "\"packed\n"
                "\tCompressed Size     \t: 3 bytes (~ 0kb)\nTotal compressed size   : 3 bytes\n");
}

TEST(Compression, VerboseSilentCompressorPutsTheSizeAfterTheEcho) {
  WorkFolder work;
  const std::string tool = writeFakeTool(work, "tools/zx7", "printf 'xyz' > \"$1.zx7\"\n");
  work.write("bin/music01.pt3", "song");
  const std::string song = work.file("bin/music01.pt3");
  EXPECT_EQ(compressIn(work.path(), 1, 1),
            "Compressing \t\t: music01.pt3\n" + tool + " \"" + song +
                "\"\tCompressed Size     \t: 3 bytes (~ 0kb)\nTotal compressed size   : 3 bytes\n");
}

TEST(Compression, OldCompressedFileGoesBeforeAFailingRun) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", "exit 1\n");
  work.write("bin/music01.pt3", "song");
  work.write("bin/music01.pt3.zx7", "old data");
  EXPECT_EQ(compressIn(work.path(), 1),
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: -1 bytes (~ 0kb)\n"
            "Total compressed size   : -1 bytes\n");
  EXPECT_FALSE(work.exists("bin/music01.pt3.zx7"));
}

TEST(Compression, SongsFromTenOnHaveTwoDigitNames) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", "exit 1\n");
  const std::string transcript = compressIn(work.path(), 10);
  EXPECT_NE(transcript.find("Compressing \t\t: music09.pt3\tCompressed"), std::string::npos);
  EXPECT_NE(transcript.find("Compressing \t\t: music10.pt3\tCompressed"), std::string::npos);
  EXPECT_NE(transcript.find("\nTotal compressed size   : -10 bytes\n"), std::string::npos);
}

TEST(Compression, AWorkingFolderWithAwkwardCharactersReachesTheToolAsOneArgument) {
  WorkFolder work;
  const std::string folder =
      "My \"Game\" & $HOME; it's \xc3\x9cn\xc3\xaf"
      "c\xc3\xb8"
      "de/";
  const std::string base = work.file(folder);
  work.makeFolder(folder + "asm");
  writeFakeTool(work, folder + "tools/zx7",
                "printf '[%s]\\n' \"$#\" \"$@\" >> ../zx7.log\npwd -P >> ../zx7.log\n"
                "printf 'abcd' > \"$1.zx7\"\n");
  work.write(folder + "bin/music01.pt3", "x");
  EXPECT_EQ(compressIn(base, 2),
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: 4 bytes (~ 0kb)\n"
            "Compressing \t\t: music02.pt3\tCompressed Size     \t: 4 bytes (~ 0kb)\n"
            "Total compressed size   : 8 bytes\n");
  EXPECT_EQ(work.read(folder + "zx7.log"), "[1]\n[" + base + "bin/music01.pt3]\n" + base + "asm\n" +
                                               "[1]\n[" + base + "bin/music02.pt3]\n" + base +
                                               "asm\n");
}

}  // namespace
