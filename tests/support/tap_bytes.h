#pragma once

// TAP images made byte by byte, for tests on both sides of the tape: the tool's own tape
// tests and the Spectrum that loads a game tape.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One TAP block: length, flag, payload, checksum.
inline Bytes tapBlock(std::uint8_t flag, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes block = {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
                 flag};
  std::uint8_t sum = flag;
  for (std::uint8_t byte : payload) {
    block.push_back(byte);
    sum ^= byte;
  }
  block.push_back(sum);
  return block;
}

inline Bytes headerPayload(std::uint8_t type, const std::string& name, std::size_t length) {
  Bytes payload = {type};
  const std::string field = (name + std::string(10, ' ')).substr(0, 10);
  payload.insert(payload.end(), field.begin(), field.end());
  const auto lo = static_cast<std::uint8_t>(length & 0xFF);
  const auto hi = static_cast<std::uint8_t>(length >> 8);
  payload.insert(payload.end(), {lo, hi, 0x00, 0x80, lo, hi});
  return payload;
}

// A game's own BASIC loader of `programBytes` bytes: 21 + 2 + programBytes + 2 on tape.
inline Bytes programBlocks(const std::string& name, std::size_t programBytes) {
  return tapBlock(0x00, headerPayload(0, name, programBytes)) +
         tapBlock(0xFF, Bytes(programBytes, 0x0D));
}

inline Bytes codeBlocks(const std::string& name, const Bytes& data, int start) {
  Bytes payload = headerPayload(3, name, data.size());
  payload[13] = static_cast<std::uint8_t>(start & 0xFF);
  payload[14] = static_cast<std::uint8_t>(start >> 8);
  return tapBlock(0x00, payload) + tapBlock(0xFF, data);
}

inline Bytes codeBlocks(const std::string& name, const Bytes& data) {
  return tapBlock(0x00, headerPayload(3, name, data.size())) + tapBlock(0xFF, data);
}
