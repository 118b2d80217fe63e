#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// AY registers as " 0F 01 ...", for a failure message that shows a whole frame.
inline std::string registerText(std::span<const std::uint8_t> registers) {
  std::string text;
  char item[4];
  for (std::uint8_t value : registers) {
    std::snprintf(item, sizeof item, " %02X", value);
    text += item;
  }
  return text;
}
