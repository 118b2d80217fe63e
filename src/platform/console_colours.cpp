#include "platform/console.h"

namespace platform {

// By the attribute's bits: blue 1, green 2, red 4, intensity 8; grey (7) is the reset.
int ansiCodeForAttribute(int attribute) {
  if (attribute == 7) return 0;
  const int blue = attribute & 1;
  const int green = (attribute >> 1) & 1;
  const int red = (attribute >> 2) & 1;
  const int bright = (attribute >> 3) & 1;
  return (bright ? 90 : 30) + red + 2 * green + 4 * blue;
}

}  // namespace platform
