#include "example_songs.h"

#include <string>

#include "instruments.h"
#include "melody.h"

namespace pt3gen {
namespace {

enum SampleNumber { lead = 1, bass = 2, kick = 3, hat = 4, pad = 5, buzz = 6 };
enum OrnamentNumber { plain = 0, major = 1, minor = 2, octave = 3 };

struct Chord {
  const char* root;  // bass note, e.g. "C-3"
  bool isMinor;
};

std::string noteName(int note) {
  static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                "F#", "G-", "G#", "A-", "A#", "B-"};
  return std::string(names[note % 12]) + static_cast<char>('1' + note / 12);
}

// Bass on the beat, a hat between, a kick on each chord's first beat.
std::string rhythmLine(const std::vector<Chord>& chords) {
  std::string text;
  for (const Chord& chord : chords) {
    const int root = noteNumber(chord.root);
    text += "C-4/" + std::to_string(kick) + " . C-6/" + std::to_string(hat) + " . " +
            noteName(root) + "/" + std::to_string(bass) + " . C-6/" + std::to_string(hat) +
            " . ";
  }
  return text;
}

// One arpeggio per chord, an octave above the bass, quietly.
std::string chordLine(const std::vector<Chord>& chords) {
  std::string text;
  for (const Chord& chord : chords) {
    const int root = noteNumber(chord.root) + 12;
    text += noteName(root) + "@" + std::to_string(chord.isMinor ? minor : major) +
            " . . . . . . . ";
  }
  return text;
}

Pattern makePattern(const std::string& melody, const std::vector<Chord>& chords,
                    int melodyVolume = 13) {
  Pattern pattern;
  pattern.channels[0] = compileChannel(melodyRows(melody, {lead, plain, melodyVolume}));
  pattern.channels[1] = compileChannel(melodyRows(rhythmLine(chords), {bass, plain, 14}));
  pattern.channels[2] = compileChannel(melodyRows(chordLine(chords), {pad, major, 9}));
  return pattern;
}

void addInstruments(Module& module) {
  module.samples[lead] = leadSample();
  module.samples[bass] = bassSample();
  module.samples[kick] = kickSample();
  module.samples[hat] = hatSample();
  module.samples[pad] = padSample();
  module.ornaments[major] = arpeggio({0, 4, 7}, 2);
  module.ornaments[minor] = arpeggio({0, 3, 7}, 2);
  module.ornaments[octave] = arpeggio({0, 12}, 2);
}

Module morningRun() {
  Module song;
  song.version = '5';
  song.title = "Morning Run";
  song.author = "cadenzor example";
  song.delay = 4;
  addInstruments(song);
  const std::vector<Chord> verse{{"C-3", false}, {"G-2", false}, {"A-2", true}, {"F-2", false}};
  const std::vector<Chord> ending{{"F-2", false}, {"G-2", false}, {"C-3", false}, {"C-3", false}};
  song.patterns.push_back(makePattern(
      "E-5 . G-5 . C-6 . G-5 . | D-5 . G-5 . B-5 . G-5 . | "
      "C-5 . E-5 . A-5 . E-5 . | F-5 . A-5 . C-6 . A-5 .",
      verse));
  song.patterns.push_back(makePattern(
      "G-5 . . . E-5 . C-5 . | B-4 . D-5 . G-5 . . . | "
      "A-5 . . . G-5 . E-5 . | F-5 . E-5 . D-5 . . .",
      verse));
  song.patterns.push_back(makePattern(
      "A-5 . C-6 . A-5 . F-5 . | G-5 . B-5 . D-6 . B-5 . | "
      "C-6 . . . G-5 . E-5 . | C-5 . . . x . . .",
      ending));
  song.positions = {0, 1, 0, 2};
  return song;
}

Module cavern() {
  Module song;
  song.version = '6';
  song.title = "Cavern";
  song.author = "cadenzor example";
  song.delay = 6;
  addInstruments(song);
  const std::vector<Chord> first{{"A-2", true}, {"D-3", true}, {"E-2", false}, {"A-2", true}};
  const std::vector<Chord> second{{"F-2", false}, {"G-2", false}, {"E-2", false}, {"A-2", true}};
  song.patterns.push_back(makePattern(
      "A-4 . . . C-5 . E-5 . | F-5 . . . E-5 . D-5 . | "
      "E-5 . . . G#4 . B-4 . | A-4 . . . . . . .",
      first, 12));
  song.patterns.push_back(makePattern(
      "A-4 . C-5 . F-5 . A-5 . | G-5 . . . F-5 . E-5 . | "
      "B-4 . D-5 . G#5 . . . | A-5 . . . E-5 . . .",
      second, 12));
  song.positions = {0, 1, 0, 1};
  return song;
}

Module victory() {
  Module song;
  song.version = '7';
  song.signature = Signature::vortex;
  song.title = "Victory";
  song.author = "cadenzor example";
  song.delay = 3;
  addInstruments(song);
  const std::vector<Chord> fanfare{{"G-2", false}, {"C-3", false}, {"D-3", false}, {"G-2", false}};
  song.patterns.push_back(makePattern(
      "G-4 . B-4 . D-5 . G-5 . | E-5 . . . C-5 . E-5 . | "
      "F#5 . A-5 . D-5 . F#5 . | G-5 . . . D-5 . B-4 .",
      fanfare));
  song.patterns.push_back(makePattern(
      "G-5 . F#5 . E-5 . D-5 . | C-5 . E-5 . G-5 . C-6 . | "
      "A-5 . . . F#5 . D-5 . | G-5 . . . . . x .",
      fanfare));
  song.positions = {0, 1};
  return song;
}

}  // namespace

std::vector<Module> exampleSongs() { return {morningRun(), cavern(), victory()}; }

}  // namespace pt3gen
