#include "game/game_image.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "zx7/zx7.h"

namespace game {
namespace {

constexpr std::size_t inlineStreamLimit = 384;


struct Run {
  int first;
  int last;
};

// [first, last] less the kept ranges, in address order.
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

// One run of RAM that becomes a part: its bank (-1 below C000h), address and bytes.
struct Piece {
  int bank;
  int first;
  std::vector<std::uint8_t> bytes;
};

std::span<const std::uint8_t> bytesOf(const Piece& piece) { return piece.bytes; }

// Packs `piece` to unpack in place: the stream ends within the part's room, and the tail grows
// until the rest's in-place stream fits. The stream loads at loadAddress.
ImagePart packInPlace(const Piece& piece) {
  const int n = static_cast<int>(piece.bytes.size());
  const std::uint8_t* data = piece.bytes.data();
  ImagePart part;
  part.bank = piece.bank;
  part.destination = static_cast<std::uint16_t>(piece.first);
  part.length = static_cast<std::uint16_t>(n);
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
    part.loadAddress = static_cast<std::uint16_t>(piece.first + offset);
    part.tail.assign(data + n - tail, data + n);
    return part;
  }
  part.tail.assign(data, data + n);
  part.loadAddress = part.destination;
  return part;
}

// A part of its own: a short stream travels in the music code (a block of its own would cost
// seconds of pilot and pause for a few bytes), a longer one in a block of its own, in place.
ImagePart packAlone(const Piece& piece, const std::vector<std::uint8_t>& whole) {
  if (whole.size() > inlineStreamLimit) return packInPlace(piece);
  ImagePart part;
  part.bank = piece.bank;
  part.destination = static_cast<std::uint16_t>(piece.first);
  part.length = static_cast<std::uint16_t>(piece.bytes.size());
  part.stream = whole;
  part.inlineStream = true;
  return part;
}

void addRuns(std::vector<Piece>& pieces, int bank, int first, int last,
             const std::vector<AddressRange>& kept, const std::function<std::uint8_t(int)>& at) {
  for (const Run& run : freeRuns(first, last, kept)) {
    Piece piece{bank, run.first, {}};
    for (int address = run.first; address <= run.last; ++address) piece.bytes.push_back(at(address));
    pieces.push_back(std::move(piece));
  }
}

bool loadsOwnBlock(const ImagePart& part) {
  return !part.stream.empty() && !part.inlineStream && !part.inShared;
}

// The music code's order (see GameImage::parts): first the parts that load a block of their
// own, those in BASIC's memory last among them; then the parts already in memory; then the
// shared block's parts, `last` (an index into `parts`, or -1) at the very end.
std::vector<ImagePart> inLoadingOrder(std::vector<ImagePart> parts, int sharedFrom, int last) {
  const auto rank = [&](std::size_t i) {
    const ImagePart& part = parts[i];
    if (static_cast<int>(i) == last) return 4;
    if (part.inShared) return 3;
    if (!loadsOwnBlock(part)) return 2;
    return part.bank < 0 && part.destination < sharedFrom ? 1 : 0;
  };
  std::vector<std::size_t> order(parts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  std::vector<ImagePart> sorted;
  for (std::size_t i : order) sorted.push_back(std::move(parts[i]));
  return sorted;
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

// Two bytes or more, all of one value: the last step fills them in.
bool allOneValue(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 2 && std::all_of(bytes.begin(), bytes.end(), [&bytes](std::uint8_t byte) {
           return byte == bytes.front();
         });
}

// The bytes under the image's loader load in a last block of their own (not filled in, nor
// copied from a bank).
bool lastInBlock(const GameImage& image) {
  return !image.last.empty() && !image.lastFills() && image.lastBank < 0;
}

}  // namespace

std::size_t GameImage::storedBytes() const {
  std::size_t total = 0;
  for (const ImagePart& part : parts) total += part.stream.size() + part.tail.size();
  return total + (lastInBlock(*this) ? last.size() : 0);
}

bool GameImage::lastFills() const { return allOneValue(last); }

std::vector<std::vector<std::uint8_t>> GameImage::blocks() const {
  std::vector<std::vector<std::uint8_t>> data;
  if (!shared.empty() && !sharedAfterCode) data.push_back(shared);
  for (const ImagePart& part : parts)
    if (loadsOwnBlock(part)) data.push_back(part.stream);
  if (lastInBlock(*this)) data.push_back(last);
  return data;
}

namespace {

// The game's bytes in `givenBack` but for the kept ranges, as parts from the music code at the
// end of the image's.
void addGivenBack(GameImage& image, const std::vector<AddressRange>& givenBack) {
  const zx::MachineState& machine = image.machine;
  std::vector<Piece> pieces;
  for (const AddressRange& range : givenBack)
    addRuns(pieces, -1, std::max(range.first, 0x4000), std::min(range.last, 0xBFFF), image.kept,
            [&machine](int address) { return byteBelowC000(machine, address); });
  for (const Piece& piece : pieces) {
    ImagePart part;
    part.bank = -1;
    part.destination = static_cast<std::uint16_t>(piece.first);
    part.length = static_cast<std::uint16_t>(piece.bytes.size());
    part.stream = zx7::compress(bytesOf(piece));
    part.inlineStream = true;
    part.givenBack = true;
    image.parts.push_back(std::move(part));
  }
}

// buildImage but for the given-back parts: their ranges are only left out.
GameImage imageAround(const zx::MachineState& machine, bool is128k,
                      std::bitset<zx::ramBanks> banksUsed, std::vector<AddressRange> kept,
                      int sharedFrom, const std::vector<AddressRange>& givenBack,
                      std::vector<Piece> extra) {
  GameImage image;
  image.machine = machine;
  image.is128k = is128k;
  image.sharedFrom = sharedFrom;
  image.kept = std::move(kept);
  std::vector<AddressRange> whileLoading = image.kept;
  whileLoading.insert(whileLoading.end(), givenBack.begin(), givenBack.end());
  const std::vector<AddressRange> none;
  const int pagedBank = is128k ? machine.port7ffd & 7 : 0;
  std::vector<Piece> pieces;
  const auto inBank = [&](int bank) {
    return [&machine, bank](int address) { return machine.banks[bank][address & 0x3FFF]; };
  };
  if (is128k) {
    for (int bank = 0; bank < zx::ramBanks; ++bank) {
      if (bank == 5 || bank == 2 || bank == pagedBank || !banksUsed[bank]) continue;
      // The music's own C000h ranges are in bank 0, the bank it pages in for the player.
      addRuns(pieces, bank, 0xC000, 0xFFFF, bank == 0 ? image.kept : none, inBank(bank));
    }
  }
  addRuns(pieces, pagedBank, 0xC000, 0xFFFF, pagedBank == 0 ? image.kept : none, inBank(pagedBank));
  for (Piece& piece : extra) pieces.push_back(std::move(piece));
  // Banks 5 and 2 are always at 4000h and 8000h: a part may run on across 8000h. The highest
  // first, as the parts loaded one by one went.
  std::vector<Piece> low;
  addRuns(low, -1, 0x4000, 0xBFFF, whileLoading,
          [&machine](int address) { return byteBelowC000(machine, address); });
  pieces.insert(pieces.end(), std::make_move_iterator(low.rbegin()),
                std::make_move_iterator(low.rend()));

  std::vector<std::vector<std::uint8_t>> whole;
  std::size_t total = 0;
  for (const Piece& piece : pieces) {
    whole.push_back(zx7::compress(bytesOf(piece)));
    total += whole.back().size();
  }
  // The shared block lies at the end of the largest part it may load in.
  int home = -1;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].bank >= 0 || pieces[i].first < sharedFrom) continue;
    if (home < 0 || pieces[i].bytes.size() > pieces[home].bytes.size()) home = static_cast<int>(i);
  }
  // An image that fits in the music code needs no block at all.
  if (home < 0 || total <= inlineStreamLimit) {
    for (std::size_t i = 0; i < pieces.size(); ++i) image.parts.push_back(packAlone(pieces[i], whole[i]));
    image.parts = inLoadingOrder(std::move(image.parts), sharedFrom, -1);
    return image;
  }

  ImagePart last = packInPlace(pieces[home]);
  std::size_t room = last.length - last.stream.size();
  // The parts in BASIC's memory first, as they must unpack after every load; then the
  // shortest, so that as few as may be need a block of their own.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (static_cast<int>(i) != home) candidates.push_back(i);
  const auto inBasic = [&](std::size_t i) { return pieces[i].bank < 0 && pieces[i].first < sharedFrom; };
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    if (inBasic(a) != inBasic(b)) return inBasic(a);
    return whole[a].size() < whole[b].size();
  });
  std::vector<bool> shared(pieces.size(), false);
  for (std::size_t i : candidates) {
    if (whole[i].size() > room) continue;
    shared[i] = true;
    room -= whole[i].size();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (static_cast<int>(i) == home) {
      image.parts.push_back(std::move(last));
      continue;
    }
    if (!shared[i]) {
      image.parts.push_back(packAlone(pieces[i], whole[i]));
      continue;
    }
    ImagePart part;
    part.bank = pieces[i].bank;
    part.destination = static_cast<std::uint16_t>(pieces[i].first);
    part.length = static_cast<std::uint16_t>(pieces[i].bytes.size());
    part.stream = std::move(whole[i]);
    part.inShared = true;
    image.parts.push_back(std::move(part));
  }
  image.parts[home].inShared = true;
  image.parts = inLoadingOrder(std::move(image.parts), sharedFrom, home);
  // The streams in the order they unpack, the last part's at the very end of its room: it
  // unpacks in place, over the streams before it, which are read by then.
  for (const ImagePart& part : image.parts)
    if (part.inShared) image.shared.insert(image.shared.end(), part.stream.begin(), part.stream.end());
  const ImagePart& holder = image.parts.back();
  image.sharedAddress =
      static_cast<std::uint16_t>(holder.destination + holder.length - image.shared.size());
  int at = image.sharedAddress;
  for (ImagePart& part : image.parts) {
    if (!part.inShared) continue;
    part.loadAddress = static_cast<std::uint16_t>(at);
    at += static_cast<int>(part.stream.size());
  }
  return image;
}

}  // namespace

GameImage buildImage(const zx::MachineState& machine, bool is128k,
                     std::bitset<zx::ramBanks> banksUsed, std::vector<AddressRange> kept,
                     int sharedFrom, const std::vector<AddressRange>& givenBack,
                     AddressRange lastLoad, int lastBank, std::uint16_t lastBankAt) {
  std::vector<AddressRange> aside = givenBack;
  std::vector<std::uint8_t> last;
  if (lastLoad.last >= lastLoad.first) {
    aside.push_back(lastLoad);
    for (int address = lastLoad.first; address <= lastLoad.last; ++address)
      last.push_back(byteBelowC000(machine, address));
  }
  std::vector<Piece> extra;
  const bool inBank = !last.empty() && lastBank >= 0 && !allOneValue(last);
  if (inBank) extra.push_back(Piece{lastBank, lastBankAt, last});
  GameImage image =
      imageAround(machine, is128k, banksUsed, std::move(kept), sharedFrom, aside, std::move(extra));
  addGivenBack(image, givenBack);
  if (!last.empty()) {
    image.lastLoad = lastLoad;
    image.last = std::move(last);
    if (inBank) {
      image.lastBank = lastBank;
      image.lastBankAt = lastBankAt;
    }
  }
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
  // The first part whose own block loads over BASIC's memory (its variables, program and
  // stack): a load that fails from there on has no BASIC to report to.
  constexpr int basicVariables = 23552;
  std::size_t basicGone = image->parts.size();
  for (std::size_t i = 0; i < image->parts.size() && basicGone == image->parts.size(); ++i) {
    const ImagePart& part = image->parts[i];
    if (loadsOwnBlock(part) && part.bank < 0 && part.loadAddress < image->sharedFrom &&
        part.loadAddress + static_cast<int>(part.stream.size()) > basicVariables)
      basicGone = i;
  }
  equ("IMAGEBASICGONE", basicGone < image->parts.size() ? 1 : 0);
  if (!image->last.empty()) {
    equ("IMAGELASTSTART", static_cast<unsigned>(image->lastLoad.first));
    equ("IMAGELASTLENGTH", static_cast<unsigned>(image->last.size()));
    if (image->lastFills()) equ("IMAGEFILLVALUE", image->last.front());
    if (image->lastBank >= 0) {
      equ("IMAGELASTBANK", static_cast<unsigned>(image->lastBank));
      equ("IMAGELASTFROM", image->lastBankAt);
    }
  }
  lines.push_back("imageparts:");
  if (!image->shared.empty()) {
    if (image->sharedAfterCode) {
      lines.push_back("\t\tdb\t0FFh,1");
      lines.push_back("\t\tdw\t0,0,0,0,0");
    } else {
      lines.push_back("\t\tdb\t0FDh,0");
      lines.push_back("\t\tdw\t" + std::to_string(image->sharedAddress) + "," +
                      std::to_string(image->shared.size()) + ",0,0,0");
    }
  }
  for (std::size_t i = 0; i < image->parts.size(); ++i) {
    const ImagePart& part = image->parts[i];
    const std::string n = std::to_string(i + 1);
    if (i == basicGone) lines.push_back("imagebasicgone:");
    lines.push_back("\t\tdb\t" + std::to_string(part.bank < 0 ? 255 : part.bank) + "," +
                    (part.givenBack ? "2" : part.inlineStream || part.inShared ? "1" : "0"));
    lines.push_back("\t\tdw\t" +
                    (part.inlineStream ? "imagestream" + n : std::to_string(part.loadAddress)) +
                    "," + std::to_string(part.stream.size()) + "," +
                    std::to_string(part.destination) + ",imagetail" + n + "," +
                    std::to_string(part.tail.size()));
  }
  if (basicGone == image->parts.size()) lines.push_back("imagebasicgone:");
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
