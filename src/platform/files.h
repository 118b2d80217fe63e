#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The separator of the paths the program builds: "/" on POSIX, "\" on Windows.
char pathSeparator();

// The process's current directory, absolute, without a trailing separator unless it is a
// root. Empty when it cannot be found.
std::string currentDirectory();

// False when the directory cannot be entered.
bool changeDirectory(const std::string& path);

struct DirectoryEntry {
  std::string name;  // as the file system gives it
  std::uint64_t size = 0;
  bool isDirectory = false;
};

// Entries of `directory` whose names end in `suffix` (as the wild-card "*" + suffix
// matches on the platform: case-sensitive on POSIX, case-insensitive on Windows), sorted
// by name byte-wise. An absent or unreadable directory gives no entries.
std::vector<DirectoryEntry> listDirectory(const std::string& directory, const std::string& suffix);

// Removes a file, first making it writable/normal so that a read-only file goes too. The
// result is only a hint; callers that must not care ignore it.
bool removeFile(const std::string& path);

// Removes a file without touching its attributes first.
bool removeFilePlain(const std::string& path);

// Size in bytes, or -1 when the file does not exist.
std::int64_t fileSize(const std::string& path);


// Whole contents, or nothing when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path);

// First `count` bytes from `offset` (fewer at the end of the file); nothing when the file
// cannot be opened.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path,
                                                       std::uint64_t offset, std::size_t count);

// Replaces `to` by `from` in one step where the platform allows it.
bool renameReplacing(const std::string& from, const std::string& to);

enum class CreateMode {
  // Create, or empty an existing file; others may read, write and delete it meanwhile.
  // On Windows a second attempt truncates an existing file opened for writing only.
  createOrTruncate,
  // Create, or open an existing file without emptying it.
  createKeepContents,
};

// A file being written, buffered through 4096 bytes. While open it is known to the
// termination handler, which flushes and closes it when the console goes away.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // False when a write to the file failed (now or in an earlier flush).
  virtual bool write(const void* data, std::size_t size) = 0;
  // Flushes and closes; false when anything written did not reach the file.
  virtual bool close() = 0;
  // Bytes that reached the file or the buffer so far.
  virtual std::uint64_t bytesWritten() const = 0;
};

// Null when the file cannot be created.
std::unique_ptr<OutputFile> createFile(const std::string& path, CreateMode mode);

}  // namespace platform
