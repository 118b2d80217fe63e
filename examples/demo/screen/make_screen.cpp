// Draws the example's loading screen and writes it as a 6,912-byte Spectrum
// screen file: the name in large letters over a stave with a few notes.
// Deterministic, so the committed screen.scr can be checked against it.
//
// Usage: make_screen OUTPUT.scr
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

constexpr int screenWidth = 256;
constexpr int screenHeight = 192;
constexpr int bitmapSize = 6144;
constexpr int attributeSize = 768;

using Screen = std::array<uint8_t, bitmapSize + attributeSize>;

// The Spectrum interleaves its pixel rows: thirds of 64 rows, then the row
// within a character cell, then the character row.
void plot(Screen& screen, int x, int y) {
  if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return;
  int offset = ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | (x >> 3);
  screen[offset] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void fillRect(Screen& screen, int x0, int y0, int width, int height) {
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) plot(screen, x, y);
}

void fillEllipse(Screen& screen, int cx, int cy, int rx, int ry) {
  for (int y = -ry; y <= ry; ++y)
    for (int x = -rx; x <= rx; ++x)
      if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) plot(screen, cx + x, cy + y);
}

// Attribute byte: bright, paper and ink colours 0-7.
uint8_t attribute(int paper, int ink) { return static_cast<uint8_t>(0x40 | (paper << 3) | ink); }

void colourRows(Screen& screen, int firstRow, int rows, uint8_t value) {
  for (int row = firstRow; row < firstRow + rows; ++row)
    for (int column = 0; column < 32; ++column) screen[bitmapSize + row * 32 + column] = value;
}

// A 5 x 7 font of just the letters the title needs.
struct Glyph {
  char letter;
  std::array<std::string_view, 7> rows;
};

constexpr std::array<Glyph, 8> font{{
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
}};

void drawText(Screen& screen, std::string_view text, int x0, int y0, int scale) {
  for (char letter : text) {
    for (const Glyph& glyph : font) {
      if (glyph.letter != letter) continue;
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
          if (glyph.rows[row][column] == '#')
            fillRect(screen, x0 + column * scale, y0 + row * scale, scale, scale);
    }
    x0 += 6 * scale;
  }
}

Screen drawScreen() {
  Screen screen{};
  drawText(screen, "CADENZOR", 32, 12, 4);

  constexpr int staveTop = 96;
  constexpr int lineGap = 8;
  for (int line = 0; line < 5; ++line) fillRect(screen, 8, staveTop + line * lineGap, 240, 1);
  fillRect(screen, 8, staveTop, 1, 4 * lineGap + 1);
  fillRect(screen, 247, staveTop, 1, 4 * lineGap + 1);

  // Note heads on lines and spaces, stems up below the middle line and down above it.
  constexpr std::array<int, 10> steps{8, 6, 4, 5, 3, 1, 2, 4, 7, 5};
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    int cx = 32 + i * 21;
    int cy = staveTop + steps[i] * lineGap / 2;
    fillEllipse(screen, cx, cy, 4, 3);
    if (steps[i] >= 4)
      fillRect(screen, cx + 3, cy - 24, 1, 24);
    else
      fillRect(screen, cx - 4, cy, 1, 24);
  }

  colourRows(screen, 0, 7, attribute(1, 6));    // title: yellow on blue
  colourRows(screen, 7, 3, attribute(1, 5));    // cyan on blue
  colourRows(screen, 10, 10, attribute(7, 0));  // stave: black on white
  colourRows(screen, 20, 3, attribute(1, 5));
  colourRows(screen, 23, 1, attribute(0, 7));  // the game writes its help here
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_screen OUTPUT.scr\n", stderr);
    return 2;
  }
  const Screen screen = drawScreen();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(screen.data()),
            static_cast<std::streamsize>(screen.size()));
  if (!out) {
    std::fprintf(stderr, "make_screen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
