#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Cuts what a captured program writes into what RunningProgram::nextLine gives: lines
// without their LF and with every CR removed, and pieces of maxLinePiece bytes of lines
// longer than that. Both platforms' RunningProgram feed it what they read.
namespace platform {

class OutputLines {
 public:
  void append(const char* data, std::size_t size);

  // The next line or piece. Once `ended` (nothing more will be appended), also a last line
  // without LF. Nothing when more output is needed, or when `ended` and everything is taken.
  std::optional<std::string> next(bool ended);

  // False when what next gave last was a piece that the rest of its line follows.
  bool lineComplete() const { return lineComplete_; }

  // Bytes appended and not yet given out.
  std::size_t waiting() const { return pending_.size() - start_; }

 private:
  std::string take(std::size_t end, std::size_t next, bool complete);

  std::string pending_;
  std::size_t start_ = 0;    // where the next line begins in pending_
  std::size_t scanned_ = 0;  // pending_ holds no LF between start_ and here
  bool lineComplete_ = true;
};

}  // namespace platform
