#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zx {

// A key of the 48K keyboard: its half row (0 = the one read with A8 low, 7 = A15 low)
// and its bit in that half row (0 = the outermost key).
struct Key {
  uint8_t halfRow;
  uint8_t bit;
};

namespace keys {
inline constexpr Key capsShift{0, 0}, z{0, 1}, x{0, 2}, c{0, 3}, v{0, 4};
inline constexpr Key a{1, 0}, s{1, 1}, d{1, 2}, f{1, 3}, g{1, 4};
inline constexpr Key q{2, 0}, w{2, 1}, e{2, 2}, r{2, 3}, t{2, 4};
inline constexpr Key one{3, 0}, two{3, 1}, three{3, 2}, four{3, 3}, five{3, 4};
inline constexpr Key zero{4, 0}, nine{4, 1}, eight{4, 2}, seven{4, 3}, six{4, 4};
inline constexpr Key p{5, 0}, o{5, 1}, i{5, 2}, u{5, 3}, y{5, 4};
inline constexpr Key enter{6, 0}, l{6, 1}, k{6, 2}, j{6, 3}, h{6, 4};
inline constexpr Key space{7, 0}, symbolShift{7, 1}, m{7, 2}, n{7, 3}, b{7, 4};
}  // namespace keys

// Which keys are held down, as the ULA presents them on port 0xFE.
class Keyboard {
 public:
  void press(Key key) { held_[key.halfRow] |= static_cast<uint8_t>(1 << key.bit); }
  void release(Key key) { held_[key.halfRow] &= static_cast<uint8_t>(~(1 << key.bit)); }
  void releaseAll() { held_.fill(0); }

  // Bits 0-4 of a read of port 0xFE with this high address byte: every half row whose
  // address line is low takes part, and a held key reads 0.
  uint8_t read(uint8_t addressHigh) const {
    uint8_t pressed = 0;
    for (int row = 0; row < 8; ++row)
      if (!(addressHigh & (1 << row))) pressed |= held_[row];
    return static_cast<uint8_t>(~pressed & 0x1F);
  }

 private:
  std::array<uint8_t, 8> held_{};
};

}  // namespace zx
