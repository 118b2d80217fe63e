/*
 * Checks the assembler text generated for the songs, the file that carries it and the paths
 * resolved from the asm folder. The generators return lists of lines, which are joined into one
 * string: small song counts are compared literally, larger ones by line count and order. The
 * writer tests give a BuildState a recording console and a base folder, which must be set before
 * the call, then check the file's bytes, the transcript and how a failed save ends.
 */
#include <gtest/gtest.h>

#include "asmgen/include_writer.h"
#include "asmgen/playback_includes.h"
#include "asmgen/song_includes.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

// Ends each line with a bar, so empty lines stay visible: a followed by an empty line gives a||,
// and no lines at all give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "|";
  return text;
}

// The folder of the incbin lines as the run names it: "../bin/" with the platform's separator.
const std::string bin =
    std::string("..") + platform::pathSeparator() + "bin" + platform::pathSeparator();

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(IncludeFiles, BodiesForOneSong) {
  // Two lines for the song and five empty ones make seven; the repeat stands for the empty ones.
  EXPECT_EQ(joined(musicAsmLines(1)),
            "musicbin1:|incbin \"" + bin + "music01.pt3.zx7\"|" + repeat("|", 5));
  EXPECT_EQ(joined(musicDepacksAsmLines(1)), "ld hl,musicbin1|ld de,MUSICSTART|call zx7bin||");
  // The song's address is expected at 49153 before the call to 49152, so swapping these lines
  // fails here.
  EXPECT_EQ(joined(musicPlaybackAsmLines(1)),
            "mus1:|call msetup|ld hl,MUSICSTART|ld (49153),hl|call 49152|ret||");
  // cp sets the zero flag when A equals the song number, so call z enters a song's routine only
  // for its own number.
  EXPECT_EQ(joined(irIncludeAsmLines(1)), "cp 1|call z,mus1|" + repeat("|", 5));
}

TEST(IncludeFiles, BodiesForTwoAndThreeSongs) {
  EXPECT_EQ(joined(musicAsmLines(2)), "musicbin1:|incbin \"" + bin +
                                          "music01.pt3.zx7\"|musicbin2:|incbin \"" + bin +
                                          "music02.pt3.zx7\"|" + repeat("|", 9));
  EXPECT_EQ(joined(musicPlaybackAsmLines(2)),
            "mus1:|call msetup|ld hl,MUSICSTART|ld (49153),hl|call 49152|ret|"
            "mus2:|call msetup|ld hl,MUSICSTART+MUSLEN1|ld (49153),hl|call 49152|ret||");
  EXPECT_EQ(joined(irIncludeAsmLines(2)), "cp 1|call z,mus1|cp 2|call z,mus2|" + repeat("|", 9));
  EXPECT_EQ(joined(musicDepacksAsmLines(3)),
            "ld hl,musicbin1|ld de,MUSICSTART|call zx7bin|"
            "ld hl,musicbin2|ld de,MUSICSTART+MUSLEN1|call zx7bin|"
            "ld hl,musicbin3|ld de,MUSICSTART+MUSLEN1+MUSLEN2|call zx7bin||");
}

// Every song in one stream: its bytes sixteen to a line after the one label, unpacked at
// once from MUSICSTART (by the start-up itself with the music while loading: no lines).
TEST(IncludeFiles, BodiesForTheSongsPackedTogether) {
  std::vector<std::uint8_t> stream(20);
  // The last value is 19 * 13 = 247, so none wraps round a byte; the seventeenth, 208, opens the
  // second line.
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 13);
  EXPECT_EQ(joined(jointMusicAsmLines(stream)),
            "musicbin1:|db 0,13,26,39,52,65,78,91,104,117,130,143,156,169,182,195|"
            "db 208,221,234,247||");
  EXPECT_EQ(joined(jointMusicDepacksAsmLines()), "ld hl,musicbin1|ld de,MUSICSTART|call zx7bin||");
  // The list still holds one empty line; a list without lines would join to an empty string.
  EXPECT_EQ(joined(jointMusicDepacksAsmLines(true)), "|");
}

TEST(IncludeFiles, LineCountsForSongCounts) {
  struct Case {
    int songs;
    std::size_t music, playback, irInclude, depacks;
  };
  // With n songs the first three counts are 6n + 1 and the last is 3n + 1: 42 songs give 253 and
  // 127.
  const Case cases[] = {
      {1, 7, 7, 7, 4},      {2, 13, 13, 13, 7},       {3, 19, 19, 19, 10},
      {10, 61, 61, 61, 31}, {42, 253, 253, 253, 127}, {99, 595, 595, 595, 298},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.songs);
    EXPECT_EQ(musicAsmLines(c.songs).size(), c.music);
    EXPECT_EQ(musicPlaybackAsmLines(c.songs).size(), c.playback);
    EXPECT_EQ(irIncludeAsmLines(c.songs).size(), c.irInclude);
    EXPECT_EQ(musicDepacksAsmLines(c.songs).size(), c.depacks);
  }
}

TEST(IncludeFiles, WhereSongTenUnpacks) {
  EXPECT_EQ(songDestination(1), "MUSICSTART");
  EXPECT_EQ(songDestination(10),
            "MUSICSTART+MUSLEN1+MUSLEN2+MUSLEN3+MUSLEN4+MUSLEN5+MUSLEN6+MUSLEN7+MUSLEN8+MUSLEN9");
}

// However many songs there are, each song's lines name it, its file and where it unpacks,
// in song order.
TEST(IncludeFiles, EverySongInItsPlace) {
  for (int songs : {10, 42, 99}) {
    SCOPED_TRACE(songs);
    const std::string music = joined(musicAsmLines(songs));
    const std::string depacks = joined(musicDepacksAsmLines(songs));
    const std::string playback = joined(musicPlaybackAsmLines(songs));
    const std::string ir = joined(irIncludeAsmLines(songs));
    std::size_t atMusic = 0, atDepacks = 0, atPlayback = 0, atIr = 0;
    // Searches from the end of the last match, so lines out of song order are not found and fail.
    // A miss leaves the position alone, so the later songs are still checked.
    const auto next = [](const std::string& text, const std::string& lines, std::size_t& at) {
      const std::size_t found = text.find(lines, at);
      EXPECT_NE(found, std::string::npos) << lines;
      if (found != std::string::npos) at = found + lines.size();
    };
    for (int k = 1; k <= songs; ++k) {
      const std::string n = std::to_string(k);
      const std::string file = (k < 10 ? "music0" : "music") + n + ".pt3.zx7";
      next(music, "musicbin" + n + ":|incbin \"" + bin + file + "\"|", atMusic);
      next(depacks, "ld hl,musicbin" + n + "|ld de," + songDestination(k) + "|call zx7bin|",
           atDepacks);
      next(playback, "mus" + n + ":|call msetup|ld hl," + songDestination(k) + "|", atPlayback);
      // The bar after the number keeps cp 1 from matching the start of cp 10.
      next(ir, "cp " + n + "|call z,mus" + n + "|", atIr);
    }
  }
}

TEST(IncludeFileWriter, WritesHeaderAndCrLfLinesAndReports) {
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  // If the writer did not truncate, the tail of these 5000 bytes would follow the new text.
  work.write("asm/music.asm", std::string(5000, 'x'));  // an older, longer file
  writeIncludeFile(state, "music.asm", {"a", "", "b"});
  EXPECT_EQ(work.read("asm/music.asm"), ";" + titleLine + "\r\na\r\n\r\nb\r\n");
  EXPECT_EQ(console.transcript(), "Generating asm \t\t: OK !! - Saved music.asm\n");
}

TEST(IncludeFileWriter, CreateFailureEndsTheRun) {
  WorkFolder work(false);  // no asm folder
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  EXPECT_THROW(writeIncludeFile(state, "irinclude.asm", {"x"}), RunEnded);
  EXPECT_EQ(console.transcript(), "{12}ERROR!! Could not save asm\\irinclude.asm\n{7}<pause 2000>");
  // The flag has to be set before the exception leaves, since the state is read after the throw.
  EXPECT_TRUE(state.errorReported);
}

}  // namespace

namespace {
TEST(BuildStatePaths, RelativePathsResolveFromTheAsmFolderLexically) {
  struct Case {
    std::string path;
    std::string resolved;
  };
  // Each platform's own path forms: "/" from the root on POSIX, a drive and "\" on Windows.
  const Case posixCases[] = {{"../game.tap", "/work/x/game.tap"},
                             {"other.tap", "/work/x/asm/other.tap"},
                             {"../../y/g.tap", "/work/y/g.tap"},
                             {"/abs/g.tap", "/abs/g.tap"}};
  const Case windowsCases[] = {{"..\\game.tap", "C:\\work\\x\\game.tap"},
                               {"other.tap", "C:\\work\\x\\asm\\other.tap"},
                               {"..\\..\\y\\g.tap", "C:\\work\\y\\g.tap"},
                               {"D:\\abs\\g.tap", "D:\\abs\\g.tap"}};
  const bool windows = platform::usesWindowsConventions();
  const std::string baseDir = windows ? "C:\\work\\x\\" : "/work/x/";
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = baseDir;
  // Both arrays need the same number of cases: only then do they share one type that the
  // conditional can yield as an array for the loop.
  for (const Case& c : windows ? windowsCases : posixCases) {
    // Two steps up from /work/x/asm reach /work, so ../../y/g.tap becomes /work/y/g.tap; an
    // absolute path comes back unchanged.
    EXPECT_EQ(state.resolveFromAsm(c.path), c.resolved) << c.path;
  }
}
}  // namespace
