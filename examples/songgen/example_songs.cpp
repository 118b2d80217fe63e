/*
 * Composes three songs as Module values out of melody text and chord lists. makePattern builds one
 * pattern: the melody goes to channel 0, a rhythm made from the chords to channel 1, and an
 * arpeggio or an echo of the melody to channel 2. A chord lasts eight rows, so a melody needs
 * eight tokens for each chord, bar lines aside, for the channels to be equally long. Instrument
 * numbers are shared by the melody text, the rows and the slots that addInstruments fills. The
 * songs leave here unserialized.
 */
#include "example_songs.h"

#include <sstream>
#include <string>

#include "instruments.h"
#include "melody.h"

namespace pt3gen {
namespace {

enum SampleNumber { lead = 1, bass = 2, kick = 3, hat = 4, pad = 5, buzz = 6 };
// addInstruments doesn't fill slot 0; for an empty slot 0 serialize writes one step of 0, which
// leaves the note as it is.
enum OrnamentNumber { plain = 0, major = 1, minor = 2, octave = 3 };

constexpr int rowsPerChord = 8;
constexpr int buzzShape = 8;  // repeating falling saw

struct Chord {
  const char* root;  // bass note, e.g. "C-3"
  bool isMinor;
};

enum class Backing { arpeggio, echo };
enum class Bass { plucked, buzz };

// The inverse of noteNumber for notes 0 to 95: 33 gives "A-3", from 33 % 12 = 9 and 33 / 12 = 2.
std::string noteName(int note) {
  static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                "F#", "G-", "G#", "A-", "A#", "B-"};
  return std::string(names[note % 12]) + static_cast<char>('1' + note / 12);
}

// The tone period of a note in the PT table, for tuning the envelope to a bass note.
int tonePeriod(int note) {
  // The table holds the lowest octave, and each octave up halves the period. Doubling first keeps
  // the bit that the shift would lose, and adding it back rounds to the nearest: A-2 is note 21,
  // so 1847 / 2 = 923.5 becomes 923 + 1 = 924.
  static constexpr int base[12] = {0xC22, 0xB73, 0xACF, 0xA33, 0x9A1, 0x917,
                                   0x894, 0x819, 0x7A4, 0x737, 0x6CF, 0x66D};
  const int k = note / 12;
  const int twice = 2 * base[note % 12];
  return (twice >> (k + 1)) + ((twice >> k) & 1);
}

// A kick on each chord's first beat, hats between, the bass on the third beat.
ChannelRows rhythmRows(const std::vector<Chord>& chords, Bass style) {
  ChannelRows rows;
  for (const Chord& chord : chords) {
    const int root = noteNumber(chord.root);
    ChannelRows bar(rowsPerChord);
    const Row hatRow = Row().sample(hat).volume(10).note(noteNumber("C-6"));
    // On the AY chip an envelope cycle lasts 16 times as long as a tone cycle of the same period,
    // hence the division by 16, with 8 added to round it: 924 for A-2 gives 932 / 16 = 58. This
    // style has no kick; the root note sounds on rows 0 and 4.
    if (style == Bass::buzz) {
      // The saw envelope runs at the tone's frequency, so the buzz is in tune.
      const auto period = static_cast<uint16_t>((tonePeriod(root) + 8) / 16);
      bar[0] = Row().envelopeAndSample(buzzShape, period, buzz).volume(15).note(root);
      bar[4] = Row().envelopeAndSample(buzzShape, period, buzz).note(root);
    } else {
      // Victory plays a plucked pattern straight after a buzz one, so the kick's row has to switch
      // the envelope off.
      bar[0] = Row().envelopeOffAndSample(kick).volume(15).note(noteNumber("C-4"));
      bar[4] = Row().sample(bass).volume(14).note(root);
    }
    bar[2] = hatRow;
    bar[6] = hatRow;
    rows.insert(rows.end(), bar.begin(), bar.end());
  }
  return rows;
}

// One arpeggio per chord, an octave above the bass, quietly.
std::string arpeggioLine(const std::vector<Chord>& chords) {
  std::string text;
  for (const Chord& chord : chords) {
    // A minor chord on A-2 becomes "A-3@2" and seven empty rows, in the notation that melodyRows
    // reads.
    const int root = noteNumber(chord.root) + 12;
    text +=
        noteName(root) + "@" + std::to_string(chord.isMinor ? minor : major) + " . . . . . . . ";
  }
  return text;
}

// The melody again, two rows late and softer.
std::string echoLine(const std::string& melody) {
  std::istringstream in(melody);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) {
    if (token != "|") {
      tokens.push_back(token);
    }
  }
  // Two empty rows go in front and the last two tokens drop off, so 32 tokens stay 32 rows. Bar
  // lines were left out above because they make no row. Writing i + 2 < size avoids the unsigned
  // wrap that size - 2 would have on a shorter melody.
  std::string text = ". . ";
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    text += tokens[i] + " ";
  }
  return text;
}

Pattern makePattern(const std::string& melody, const std::vector<Chord>& chords,
                    Backing backing = Backing::arpeggio, Bass bassStyle = Bass::plucked) {
  Pattern pattern;
  pattern.channels[0] = compileChannel(melodyRows(melody, {lead, plain, 13}));
  pattern.channels[1] = compileChannel(rhythmRows(chords, bassStyle));
  // The ornament given to the arpeggio is just a start value, since arpeggioLine names one with
  // each chord.
  pattern.channels[2] = backing == Backing::arpeggio
                            ? compileChannel(melodyRows(arpeggioLine(chords), {pad, major, 9}))
                            : compileChannel(melodyRows(echoLine(melody), {lead, plain, 8}));
  return pattern;
}

void addInstruments(Module& module) {
  module.samples[lead] = leadSample();
  module.samples[bass] = bassSample();
  module.samples[kick] = kickSample();
  module.samples[hat] = hatSample();
  module.samples[pad] = padSample();
  module.samples[buzz] = buzzSample();
  module.ornaments[major] = arpeggio({0, 4, 7}, 2);
  module.ornaments[minor] = arpeggio({0, 3, 7}, 2);
  module.ornaments[octave] = arpeggio({0, 12}, 2);
}

Module newSong(const char* title, char version, int delay) {
  Module song;
  song.version = version;
  song.title = title;
  song.author = "cadenzor example";
  song.delay = static_cast<uint8_t>(delay);
  addInstruments(song);
  return song;
}

Module morningRun() {
  Module song = newSong("Morning Run", '5', 4);
  const std::vector<Chord> verse{{"C-3", false}, {"G-2", false}, {"A-2", true}, {"F-2", false}};
  const std::vector<Chord> bridge{{"A-2", true}, {"F-2", false}, {"C-3", false}, {"G-2", false}};
  const std::vector<Chord> turn{{"D-3", true}, {"G-2", false}, {"C-3", false}, {"C-3", false}};
  song.patterns.push_back(
      makePattern("E-5 . G-5 . C-6 . G-5 . | D-5 . G-5 . B-5 . G-5 . | "
                  "C-5 . E-5 . A-5 . E-5 . | F-5 . A-5 . C-6 . A-5 .",
                  verse));
  song.patterns.push_back(
      makePattern("G-5 . . . E-5 . C-5 . | B-4 . D-5 . G-5 . . . | "
                  "A-5 . . . G-5 . E-5 . | F-5 . E-5 . D-5 . . .",
                  verse));
  song.patterns.push_back(
      makePattern("A-5 . . . C-6 . B-5 . | A-5 . . . F-5 . . . | "
                  "G-5 . E-5 . C-5 . E-5 . | D-5 . . . B-4 . D-5 .",
                  bridge, Backing::echo));
  song.patterns.push_back(
      makePattern("F-5 . A-5 . D-6 . A-5 . | G-5 . B-5 . D-6 . B-5 . | "
                  "C-6 . . . G-5 . E-5 . | C-5 . . . x . . .",
                  turn));
  song.positions = {0, 1, 2, 3, 0, 1};
  return song;
}

Module cavern() {
  Module song = newSong("Cavern", '6', 6);
  song.noteTable = 3;
  const std::vector<Chord> first{{"A-2", true}, {"D-3", true}, {"E-2", false}, {"A-2", true}};
  const std::vector<Chord> second{{"F-2", false}, {"G-2", false}, {"E-2", false}, {"A-2", true}};
  const std::vector<Chord> third{{"D-3", true}, {"A-2", true}, {"E-2", false}, {"E-2", false}};
  song.patterns.push_back(
      makePattern("A-4 . . . C-5 . E-5 . | F-5 . . . E-5 . D-5 . | "
                  "E-5 . . . G#4 . B-4 . | A-4 . . . . . . .",
                  first, Backing::echo));
  song.patterns.push_back(
      makePattern("A-4 . C-5 . F-5 . A-5 . | G-5 . . . F-5 . E-5 . | "
                  "B-4 . D-5 . G#5 . . . | A-5 . . . E-5 . . .",
                  second));
  // Channel 0 is replaced below; the echo in channel 2 still comes from the plain melody and
  // strikes the B-5.
  Pattern climb = makePattern(
      "F-5 . . . E-5 . D-5 . | C-5 . . . E-5 . A-5 . | "
      "G#5 . . . . . . . | B-5 . . . x . . .",
      third, Backing::echo);
  // The long note slides up to its neighbour instead of striking it.
  ChannelRows lead = melodyRows(
      "F-5 . . . E-5 . D-5 . | C-5 . . . E-5 . A-5 . | "
      "G#5 . . . . . . . | B-5 . . . x . . .",
      {SampleNumber::lead, plain, 13});
  // Row 24 opens the fourth bar, 3 x 8. melodyRows put nothing but the note there, as sample,
  // ornament and volume hadn't changed, so the new row loses nothing. The local lead hides the
  // enumerator, hence SampleNumber::lead above.
  lead[24] = Row().portamento(2, 3).note(noteNumber("B-5"));
  climb.channels[0] = compileChannel(lead);
  song.patterns.push_back(climb);
  song.positions = {0, 1, 0, 2};
  return song;
}

Module victory() {
  Module song = newSong("Victory", '6', 3);
  song.signature = Signature::vortex;
  const std::vector<Chord> fanfare{{"G-2", false}, {"C-3", false}, {"D-3", false}, {"G-2", false}};
  const std::vector<Chord> march{{"E-2", true}, {"C-3", false}, {"A-2", true}, {"D-3", false}};
  song.patterns.push_back(
      makePattern("G-4 . B-4 . D-5 . G-5 . | E-5 . . . C-5 . E-5 . | "
                  "F#5 . A-5 . D-5 . F#5 . | G-5 . . . D-5 . B-4 .",
                  fanfare));
  song.patterns.push_back(
      makePattern("B-4 . E-5 . G-5 . B-5 . | C-6 . G-5 . E-5 . C-5 . | "
                  "A-4 . C-5 . E-5 . A-5 . | F#5 . . . A-5 . D-6 .",
                  march, Backing::arpeggio, Bass::buzz));
  song.patterns.push_back(
      makePattern("G-5 . F#5 . E-5 . D-5 . | C-5 . E-5 . G-5 . C-6 . | "
                  "A-5 . . . F#5 . D-5 . | G-5 . . . . . x .",
                  fanfare, Backing::echo, Bass::buzz));
  song.positions = {0, 1, 0, 2};
  // Counts positions from 0, not patterns: after 0, 1, 0, 2 the song goes on with 1, 0, 2.
  song.loopPosition = 1;
  return song;
}

}  // namespace

std::vector<Module> exampleSongs() { return {morningRun(), cavern(), victory()}; }

}  // namespace pt3gen
