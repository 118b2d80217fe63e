/*
 * Runs compressSongs in throwaway folders where a small shell script plays the zx7 compressor, and
 * compares the whole console transcript with the expected text. compressIn builds the state,
 * enters the asm folder and turns a RunEnded exception into an "<ended>" mark, so a finished run
 * and an aborted one can both be compared as one string. The first two tests are tables that make
 * a new folder for each row, so no leftover file can change the next result. The later tests look
 * at what stays on disk, at two-digit song names and at the exact argument the script receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/run_end.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "tools/compression.h"
#include "tools_fake_tools.h"

namespace {

// Copies the song as its "compressed" file, so a song's size sets the reported size.
const char* copyingCompressor = "[ -f \"$1\" ] && cp \"$1\" \"$1.zx7\"\nexit 0\n";

// The transcript, with "<ended>" after it when the run was ended.
std::string compressIn(const std::string& base, int songCount, int verbose = 0) {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = base;
  state.verbose = verbose;
  // Fault messages name songs as "../bin/music01.pt3", a path that resolves from asm but not from
  // the folder above it.
  CurrentDirectory inside(base + "asm");
  try {
    compressSongs(state, songCount);
  } catch (const RunEnded&) {
    // The console is declared outside the try block, so what was printed before the fault is still
    // there to compare.
    return console.transcript() + "<ended>";
  }
  return console.transcript();
}

// The tail of an aborted run: the message in colour 12, the return to colour 7, the two-second
// pause, and the mark compressIn adds.
std::string ended(const std::string& message) {
  return "{12}" + message + "\n{7}<pause 2000><ended>";
}

// Replaces every "<zx7>" in `text` with the fake tool's path and every "<bin>" with the songs'
// folder, as the verbose echo shows them.
std::string withPaths(std::string text, const WorkFolder& work) {
  for (const auto& [mark, path] :
       {std::pair<std::string, std::string>{"<zx7>", work.file("tools/zx7")},
        {"<bin>", work.file("bin/")}}) {
    // The search resumes at the start of the inserted path, not behind it, so a path must not
    // contain the mark it replaces or the loop would not end.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), path);
  }
  return text;
}

TEST(Compression, TranscriptOfEachRun) {
  struct Case {
    const char* name;
    const char* compressor;
    std::vector<std::pair<std::string, std::string>> files;  // in the working folder
    int songCount;
    // With 1 the label's line is ended before the command echo, so the size starts a line of its
    // own after a tab. With 0 the size follows on the label's line.
    int verbose;
    const char* transcript;  // "<zx7>": the tool's path; "<bin>": the songs' folder
  };
  // The kilobyte figure is the size divided by 1024 with the remainder dropped: 1023 gives 0, 1024
  // gives 1, 2047 still gives 1 and 3000 gives 2. The total adds bytes, not rounded kilobytes:
  // 1023 + 1024 + 2047 = 4094.
  const Case cases[] = {
      {"sizes in kilobytes and the total",
       copyingCompressor,
       {{"bin/music01.pt3", std::string(1023, 'a')},
        {"bin/music02.pt3", std::string(1024, 'b')},
        {"bin/music03.pt3", std::string(2047, 'c')}},
       3,
       0,
       "Compressing \t\t: music01.pt3\tCompressed Size     \t: 1023 bytes (~ 0kb)\n"
       "Compressing \t\t: music02.pt3\tCompressed Size     \t: 1024 bytes (~ 1kb)\n"
       "Compressing \t\t: music03.pt3\tCompressed Size     \t: 2047 bytes (~ 1kb)\n"
       "Total compressed size   : 4094 bytes\n"},
      {"one song gives one line and its total",
       copyingCompressor,
       {{"bin/music01.pt3", std::string(3000, 'a')}},
       1,
       0,
       "Compressing \t\t: music01.pt3\tCompressed Size     \t: 3000 bytes (~ 2kb)\n"
       "Total compressed size   : 3000 bytes\n"},
      {"verbose shows the command and the compressor's lines",
       "printf 'packed\\r\\n'\nprintf 'xyz' > \"$1.zx7\"\n",
       {{"bin/music01.pt3", "song"}},
       1,
       1,
       "Compressing \t\t: music01.pt3\n<zx7> \"<bin>music01.pt3\"\npacked\n"
       "\tCompressed Size     \t: 3 bytes (~ 0kb)\nTotal compressed size   : 3 bytes\n"},
      {"verbose with a silent compressor puts the size after the echo",
       "printf 'xyz' > \"$1.zx7\"\n",
       {{"bin/music01.pt3", "song"}},
       1,
       1,
       "Compressing \t\t: music01.pt3\n<zx7> \"<bin>music01.pt3\"\n"
       "\tCompressed Size     \t: 3 bytes (~ 0kb)\nTotal compressed size   : 3 bytes\n"},
      {"a failing run after the old compressed file is gone",
       "exit 1\n",
       {{"bin/music01.pt3", "song"}, {"bin/music01.pt3.zx7", "old data"}},
       1,
       0,
       "Compressing \t\t: music01.pt3\n{12}ERROR!! zx7 failed with exit code 1\n"
       "{7}<pause 2000><ended>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder work;
    writeFakeTool(work, "tools/zx7", c.compressor);
    for (const auto& [name, bytes] : c.files) work.write(name, bytes);
    EXPECT_EQ(compressIn(work.path(), c.songCount, c.verbose), withPaths(c.transcript, work));
  }
}

// Each fault ends the run at the song it hits: nothing after it is compressed, and no size
// of -1 is ever reported.
TEST(Compression, FaultsEndTheRunAtTheSongTheyHit) {
  struct Case {
    const char* title;
    const char* compressor;  // shell script body
    const char* setUp;       // shell commands run in the working folder first
    // Starts with a line feed when a fault has to close the label's line, or with a tab when the
    // size follows on it.
    std::string after;       // what follows "Compressing \t\t: music01.pt3"
  };
  const std::string song = "../bin/music01.pt3";
  // The size limit is inclusive: 14225 bytes pass and 14226 do not. In the passing row 14225 /
  // 1024 gives 13, and the second song's 4 bytes bring the total to 14229.
  const Case cases[] = {
      {"song missing", copyingCompressor, "rm bin/music01.pt3",
       "\n" + ended("ERROR!! Could not find " + song)},
      {"song larger than the budget", copyingCompressor, "head -c 14226 /dev/zero > bin/music01.pt3",
       "\n" + ended("ERROR!! " + song + " is larger than 14225 bytes")},
      {"largest song", copyingCompressor, "head -c 14225 /dev/zero > bin/music01.pt3",
       "\tCompressed Size     \t: 14225 bytes (~ 13kb)\nCompressing \t\t: music02.pt3"
       "\tCompressed Size     \t: 4 bytes (~ 0kb)\nTotal compressed size   : 14229 bytes\n"},
      {"song is a FIFO", copyingCompressor, "rm bin/music01.pt3 && mkfifo bin/music01.pt3",
       "\n" + ended("ERROR!! " + song + " is not a regular file")},
      {"song is a folder", copyingCompressor, "rm bin/music01.pt3 && mkdir bin/music01.pt3",
       "\n" + ended("ERROR!! " + song + " is not a regular file")},
      {"compressor fails after writing junk", "echo junk > \"$1.zx7\"\necho 'bad input'\nexit 3\n",
       "", "\nbad input\n" + ended("ERROR!! zx7 failed with exit code 3")},
      {"compressor killed", "kill -9 $$\n", "", "\n" + ended("ERROR!! zx7 was killed by signal 9")},
      {"compressor writes nothing", "exit 0\n", "",
       "\n" + ended("ERROR!! Could not read the size of " + song + ".zx7")},
      {"old compressed file cannot be removed", copyingCompressor,
       "rm -f bin/music01.pt3.zx7 && mkdir -p bin/music01.pt3.zx7/inside",
       "\n" + ended("ERROR!! Could not remove " + song + ".zx7")},
      {"link where the compressed file goes", copyingCompressor,
       "rm bin/music01.pt3.zx7 && ln -s ../../precious bin/music01.pt3.zx7",
       "\n" + ended("ERROR!! " + song + ".zx7 is a link, and cadenzor never writes through one")},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    writeFakeTool(work, "tools/zx7", c.compressor);
    work.write("bin/music01.pt3", "song");
    work.write("bin/music02.pt3", "four");
    // Eight bytes from an earlier run. If they were measured by mistake, the row with a compressor
    // that writes nothing would show a size instead of a fault.
    work.write("bin/music01.pt3.zx7", "old data");
    work.write("precious", "keep");
    if (*c.setUp != '\0') {
      // A failed set-up command would leave the row testing some other state, so it stops the test
      // here.
      ASSERT_EQ(runCommand("cd " + shellQuote(work.path()) + " && " + c.setUp).exitCode, 0);
    }
    // Two songs are asked for, so a run that carried on after a fault would show a music02.pt3
    // line and break the comparison.
    EXPECT_EQ(compressIn(work.path(), 2), "Compressing \t\t: music01.pt3" + c.after) << c.title;
    EXPECT_EQ(work.read("precious"), "keep") << c.title;
  }
}

TEST(Compression, OldCompressedFileGoesBeforeTheCompressorRuns) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", "exit 1\n");
  work.write("bin/music01.pt3", "song");
  work.write("bin/music01.pt3.zx7", "old data");
  // The transcript is ignored. This compressor writes nothing, so a compressed file found
  // afterwards could only be the old one.
  compressIn(work.path(), 1);
  EXPECT_FALSE(work.exists("bin/music01.pt3.zx7"));
}

TEST(Compression, SongsFromTenOnHaveTwoDigitNames) {
  WorkFolder work;
  writeFakeTool(work, "tools/zx7", copyingCompressor);
  // Ten one-byte songs, copied unchanged, give a total of 10 bytes.
  for (const char* number : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}) {
    work.write("bin/music" + std::string(number) + ".pt3", "x");
  }
  const std::string transcript = compressIn(work.path(), 10);
  EXPECT_NE(transcript.find("Compressing \t\t: music09.pt3\tCompressed"), std::string::npos);
  EXPECT_NE(transcript.find("Compressing \t\t: music10.pt3\tCompressed"), std::string::npos);
  EXPECT_NE(transcript.find("\nTotal compressed size   : 10 bytes\n"), std::string::npos);
}

TEST(Compression, AWorkingFolderWithAwkwardCharactersReachesTheToolAsOneArgument) {
  WorkFolder work;
  // The literal is broken after \xaf and \xb8 because the next letters, c and d, are hex digits
  // and would be read as part of the escape.
  const std::string folder =
      "My \"Game\" & $HOME; it's \xc3\x9cn\xc3\xaf"
      "c\xc3\xb8"
      "de/";
  const std::string base = work.file(folder);
  work.makeFolder(folder + "asm");
  // The script logs its argument count, each argument in brackets and its current directory. A
  // path split at a space or a quote would raise the count above 1. It appends, so both songs'
  // calls stay in the log.
  writeFakeTool(work, folder + "tools/zx7",
                "printf '[%s]\\n' \"$#\" \"$@\" >> ../zx7.log\npwd -P >> ../zx7.log\n"
                "printf 'abcd' > \"$1.zx7\"\n");
  work.write(folder + "bin/music01.pt3", "x");
  work.write(folder + "bin/music02.pt3", "y");
  EXPECT_EQ(compressIn(base, 2),
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: 4 bytes (~ 0kb)\n"
            "Compressing \t\t: music02.pt3\tCompressed Size     \t: 4 bytes (~ 0kb)\n"
            "Total compressed size   : 8 bytes\n");
  // The log lands beside asm because the script writes to "../" from there, which also shows that
  // the tool runs in asm.
  EXPECT_EQ(work.read(folder + "zx7.log"), "[1]\n[" + base + "bin/music01.pt3]\n" + base + "asm\n" +
                                               "[1]\n[" + base + "bin/music02.pt3]\n" + base +
                                               "asm\n");
}

}  // namespace
