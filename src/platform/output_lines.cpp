/*
 * Buffers raw output and cuts it by moving offsets: next searches only the bytes not yet scanned,
 * and append drops what was already given out before it adds more.
 */
#include "platform/output_lines.h"

#include "platform/process.h"

namespace platform {

void OutputLines::append(const char* data, std::size_t size) {
  if (start_ > 0) {
    pending_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  pending_.append(data, size);
}

std::optional<std::string> OutputLines::next(bool ended) {
  const std::size_t lf = pending_.find('\n', scanned_);
  if (lf != std::string::npos) return take(lf, lf + 1, true);
  // Remember how far the search got, so that a long line arriving in many chunks is not searched
  // again from its start.
  scanned_ = pending_.size();
  if (waiting() >= maxLinePiece) return take(start_ + maxLinePiece, start_ + maxLinePiece, false);
  if (!ended || waiting() == 0) return std::nullopt;
  return take(pending_.size(), pending_.size(), true);
}

std::string OutputLines::take(std::size_t end, std::size_t next, bool complete) {
  std::string line = pending_.substr(start_, end - start_);
  std::erase(line, '\r');
  start_ = next;
  scanned_ = next;
  lineComplete_ = complete;
  return line;
}

}  // namespace platform
