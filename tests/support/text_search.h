#pragma once

#include <cstddef>
#include <string>

// How often `what` stands in `text`, overlapping matches included.
inline std::size_t countOccurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The seconds that tzxlist's "Block duration:" lines (pauses included) add up to.
inline double tzxlistSeconds(const std::string& listing) {
  const std::string label = "Block duration: ";
  double seconds = 0;
  for (std::size_t at = listing.find(label); at != std::string::npos;
       at = listing.find(label, at + 1)) {
    seconds += std::stod(listing.substr(at + label.size()));
  }
  return seconds;
}
