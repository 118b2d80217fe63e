#include "game/game_image.h"

#include <algorithm>

#include "zx7/zx7.h"

namespace game {
namespace {

constexpr int windowBytes = 0x4000;
constexpr std::size_t inlineStreamLimit = 384;

// The bank the 48K view shows in each 16 KB window above the ROM.
constexpr int bankOfWindow[4] = {-1, 5, 2, 0};

struct Run {
  int first;
  int last;
};

// [first, last] of one window less the kept ranges.
std::vector<Run> freeRuns(int first, int last, const std::vector<AddressRange>& kept) {
  std::vector<Run> runs{{first, last}};
  for (const AddressRange& range : kept) {
    std::vector<Run> next;
    for (const Run& run : runs) {
      if (range.last < run.first || range.first > run.last) {
        next.push_back(run);
        continue;
      }
      if (range.first > run.first) next.push_back({run.first, range.first - 1});
      if (range.last < run.last) next.push_back({range.last + 1, run.last});
    }
    runs = std::move(next);
  }
  return runs;
}

// Packs bytes [0, n) of `data` at `destination` so that the stream ends within the run: the
// tail grows until the rest's in-place stream fits.
ImagePart packPart(int bank, int destination, const std::uint8_t* data, int n) {
  ImagePart part;
  part.bank = bank;
  part.destination = static_cast<std::uint16_t>(destination);
  part.length = static_cast<std::uint16_t>(n);
  // A block of its own would cost seconds of pilot and pause for a few bytes: a short stream
  // travels in the music code and unpacks from there.
  const std::vector<std::uint8_t> whole =
      zx7::compress(std::span<const std::uint8_t>(data, static_cast<std::size_t>(n)));
  if (whole.size() <= inlineStreamLimit) {
    part.stream = whole;
    part.inlineStream = true;
    return part;
  }
  for (int tail = 0; tail < n; ++tail) {
    const std::vector<std::uint8_t> stream =
        zx7::compress(std::span<const std::uint8_t>(data, static_cast<std::size_t>(n - tail)));
    const std::size_t offset = zx7::inPlaceOffset(stream);
    if (offset + stream.size() > static_cast<std::size_t>(n)) {
      // Incompressible at this length; a longer tail shortens the stream by about as much.
      const std::size_t over = offset + stream.size() - n;
      tail += static_cast<int>(over) - 1;
      continue;
    }
    part.stream = stream;
    part.loadAddress = static_cast<std::uint16_t>(destination + offset);
    part.tail.assign(data + n - tail, data + n);
    return part;
  }
  part.tail.assign(data, data + n);
  part.loadAddress = part.destination;
  return part;
}

void addWindow(GameImage& image, int bank, int window, const zx::RamBank& bytes,
               const std::vector<AddressRange>& kept) {
  const int base = window * windowBytes;
  for (const Run& run : freeRuns(base, base + windowBytes - 1, kept)) {
    const int n = run.last - run.first + 1;
    image.parts.push_back(packPart(window == 3 ? bank : -1, run.first,
                                   bytes.data() + (run.first - base), n));
  }
}

std::string hexWord(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 15];
  return text + "h";
}

std::string bytesLine(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  std::string line = "\t\tdb\t";
  for (std::size_t i = from; i < from + count; ++i) {
    if (i > from) line += ",";
    line += std::to_string(bytes[i]);
  }
  return line;
}

}  // namespace

std::size_t GameImage::storedBytes() const {
  std::size_t total = 0;
  for (const ImagePart& part : parts) total += part.stream.size() + part.tail.size();
  return total;
}

GameImage buildImage(const zx::MachineState& machine, bool is128k,
                     std::bitset<zx::ramBanks> banksUsed, std::vector<AddressRange> kept) {
  GameImage image;
  image.machine = machine;
  image.is128k = is128k;
  image.kept = std::move(kept);
  const std::vector<AddressRange> none;
  const int pagedBank = is128k ? machine.port7ffd & 7 : 0;
  if (is128k) {
    for (int bank = 0; bank < zx::ramBanks; ++bank) {
      if (bank == 5 || bank == 2 || bank == pagedBank || !banksUsed[bank]) continue;
      // The music's own C000h ranges are in bank 0, the bank it pages in for the player.
      addWindow(image, bank, 3, machine.banks[bank], bank == 0 ? image.kept : none);
    }
  }
  addWindow(image, pagedBank, 3, machine.banks[pagedBank], pagedBank == 0 ? image.kept : none);
  addWindow(image, 2, 2, machine.banks[bankOfWindow[2]], image.kept);
  addWindow(image, 5, 1, machine.banks[bankOfWindow[1]], image.kept);
  return image;
}

std::vector<std::string> imageIncludeLines(const GameImage* image) {
  std::vector<std::string> lines;
  const auto equ = [&](const std::string& name, unsigned value) {
    lines.push_back(name + "\tequ " + std::to_string(value));
  };
  equ("GAMEIMAGE", image ? 1 : 0);
  if (!image) {
    lines.push_back("imageparts:");
    lines.push_back("\t\tdb\t0FEh");
    return lines;
  }
  const zx::Registers& r = image->machine.registers;
  equ("IMAGE128K", image->is128k ? 1 : 0);
  const std::pair<const char*, unsigned> words[] = {
      {"IMAGEPC", r.pc},   {"IMAGESP", r.sp},   {"IMAGEAF", r.af},   {"IMAGEBC", r.bc},
      {"IMAGEDE", r.de},   {"IMAGEHL", r.hl},   {"IMAGEAF2", r.af2}, {"IMAGEBC2", r.bc2},
      {"IMAGEDE2", r.de2}, {"IMAGEHL2", r.hl2}, {"IMAGEIX", r.ix},   {"IMAGEIY", r.iy}};
  for (const auto& [name, value] : words) lines.push_back(std::string(name) + "\tequ " + hexWord(value));
  equ("IMAGEI", r.i);
  equ("IMAGER", r.r);
  equ("IMAGEIM", r.im);
  equ("IMAGEIFF", r.iff1 ? 1 : 0);
  equ("IMAGEBORDER", image->machine.border);
  equ("IMAGE7FFD", image->machine.port7ffd);
  equ("IMAGE1FFD", image->machine.port1ffd);
  lines.push_back("imageparts:");
  for (std::size_t i = 0; i < image->parts.size(); ++i) {
    const ImagePart& part = image->parts[i];
    const std::string n = std::to_string(i + 1);
    lines.push_back("\t\tdb\t" + std::to_string(part.bank < 0 ? 255 : part.bank) + "," +
                    (part.inlineStream ? "1" : "0"));
    lines.push_back("\t\tdw\t" +
                    (part.inlineStream ? "imagestream" + n : std::to_string(part.loadAddress)) +
                    "," + std::to_string(part.stream.size()) + "," +
                    std::to_string(part.destination) + ",imagetail" + n + "," +
                    std::to_string(part.tail.size()));
  }
  lines.push_back("\t\tdb\t0FEh");
  const auto dataLines = [&](const std::string& label, const std::vector<std::uint8_t>& bytes) {
    lines.push_back(label + ":");
    for (std::size_t at = 0; at < bytes.size(); at += 16)
      lines.push_back(bytesLine(bytes, at, std::min<std::size_t>(16, bytes.size() - at)));
  };
  for (std::size_t i = 0; i < image->parts.size(); ++i) {
    const ImagePart& part = image->parts[i];
    dataLines("imagetail" + std::to_string(i + 1), part.tail);
    if (part.inlineStream) dataLines("imagestream" + std::to_string(i + 1), part.stream);
  }
  return lines;
}

}  // namespace game
