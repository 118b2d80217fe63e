#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The separator of the paths the program builds: "/" on POSIX, "\" on Windows.
char pathSeparator();

// `text` (UTF-8) as one file name this system's folders can hold: every character that no
// name may hold made "_" (POSIX: "/" and NUL; Windows: \ / : * ? " < > |, NUL and the
// control characters), and on Windows a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, alone or before a ".") made "_" too.
std::string fileNameFrom(const std::string& text);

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

// Removes a file, first making it writable/normal so that a read-only file goes too. A link
// is removed itself: nothing is done to what it points at. The result is only a hint;
// callers that must not care ignore it.
bool removeFile(const std::string& path);

// Removes a file (a link itself) without touching its attributes first.
bool removeFilePlain(const std::string& path);

// True when `path` itself is a symbolic link (on Windows any reparse point), dangling or not.
bool isLink(const std::string& path);

// True when something (a file, folder, link) stands at `path`.
bool pathExists(const std::string& path);

// True when `path` is a folder (a link to one is followed).
bool isDirectory(const std::string& path);

// Size in bytes, or -1 when the file does not exist.
std::int64_t fileSize(const std::string& path);

enum class ReadFailure {
  none,
  missing,     // nothing at the path (a dangling link too)
  notRegular,  // a folder, FIFO, device or socket: never read, so nothing can block
  tooLarge,    // more than the limit
  unreadable,  // there, but it cannot be opened or read
};

struct ReadResult {
  std::vector<std::uint8_t> bytes;
  ReadFailure failure = ReadFailure::none;
  explicit operator bool() const { return failure == ReadFailure::none; }
};

// The whole of a regular file (a link to one is followed) of at most `maxBytes` bytes.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes);

// What readRegularFile would find at `path`, without reading it: none for a regular file
// that opens (a link to one is followed). A FIFO is never waited for.
ReadFailure checkRegularFile(const std::string& path);

// Whole contents of a regular file, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path);

// First `count` bytes from `offset` (fewer at the end of the file) of a regular file; nothing
// when the file cannot be opened or is not a regular file.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path,
                                                       std::uint64_t offset, std::size_t count);

// While set, ending the process through the termination handler removes this file (a
// finished tape that is not yet in place). An empty path clears it.
void setRemovedOnTermination(const std::string& path);

enum class LockOutcome {
  taken,
  busy,    // another process holds it
  isLink,  // a link stands where the lock file goes
  failed,  // the lock file cannot be created or locked
};

// An exclusive lock on a lock file; the system releases it when the process ends, however it
// ends. Released early when the object goes.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

struct LockResult {
  LockOutcome outcome = LockOutcome::failed;
  std::unique_ptr<HeldLock> lock;  // set when taken
};

// Creates the lock file at `path` (or opens the one there) without following a link and
// takes the lock without waiting. The file stays when the lock is released.
LockResult lockFile(const std::string& path);

// Replaces `to` by `from` in one step where the platform allows it.
bool renameReplacing(const std::string& from, const std::string& to);

// Files are never created through a link: createFile fails when `path` is one (isLink tells
// why). An existing file is replaced, not written into, so a hard link elsewhere keeps its
// bytes.
enum class CreateMode {
  // Create, or replace an existing file; others may read, write and delete it meanwhile.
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
