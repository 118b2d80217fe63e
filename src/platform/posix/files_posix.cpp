/*
 * Carries out file and folder work with POSIX calls: listing, deleting, renaming, locking, reading
 * at an offset and buffered writing. An output file enters its descriptor, buffer and pending
 * count in a fixed slot table when it is made and leaves the table on close, so that the
 * termination handler can write out the rest and close it. The functions that open a file to read,
 * lock or write check the opened descriptor with fstat, then hand it to an object whose destructor
 * closes it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "platform/files.h"
#include "platform/posix/open_files.h"
#include "platform/posix/termination.h"
#include "platform/regular_file.h"

namespace platform {

namespace openfiles {
namespace {
// A file opened when all slots are taken goes unregistered: it works as usual, but the termination
// handler does not know of it.
constexpr int slotCount = 16;
Slot slots[slotCount] = {};
}  // namespace

void add(int fd, const char* buffer, volatile std::size_t* pending) {
  for (auto& slot : slots) {
    if (slot.pending == nullptr) {
      slot.buffer = buffer;
      slot.fd = fd;
      slot.pending = pending;  // set last: the handler takes a slot only once this is set
      return;
    }
  }
}

// A null pending is what marks a slot free, for add and for the handler alike, so the old
// descriptor and buffer may stay in it.
void remove(int fd) {
  for (auto& slot : slots) {
    if (slot.pending != nullptr && slot.fd == fd) slot.pending = nullptr;
  }
}

void flushAndCloseAll() {
  for (auto& slot : slots) {
    volatile std::size_t* pending = slot.pending;
    if (pending == nullptr) continue;
    const char* data = slot.buffer;
    std::size_t left = *pending;
    while (left > 0) {
      ssize_t n = ::write(slot.fd, data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    ::close(slot.fd);
    slot.pending = nullptr;
  }
}
}  // namespace openfiles

char pathSeparator() { return '/'; }

std::string fileNameFrom(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    // a/b becomes a_b. These two bytes are the only ones a POSIX file name cannot hold; an empty
    // text, . and .. come back as they are.
    if (c == '/' || c == '\0') c = '_';
  }
  return name;
}

std::string currentDirectory() {
  // getcwd with a growing buffer: no length limit on the start folder.
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

// A folder that cannot be opened gives the same empty list as one without matches. The suffix is
// compared byte by byte, so case counts, and an empty suffix matches any name.
std::vector<DirectoryEntry> listDirectory(const std::string& directory, const std::string& suffix) {
  std::vector<DirectoryEntry> entries;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return entries;
  std::string base = directory;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat info {};
    // stat follows links: a link to a folder is listed as a folder, and a link that leads nowhere
    // is left out.
    if (::stat((base + name).c_str(), &info) != 0) continue;
    DirectoryEntry entry;
    entry.name = name;
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.size = entry.isDirectory ? 0 : static_cast<std::uint64_t>(info.st_size);
    entries.push_back(entry);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool removeFile(const std::string& path) {
  // POSIX removal depends on the folder's rights, not the file's mode, so the mode is left
  // alone: changing it would change it for every other name of the file, and for what a
  // link points at.
  return ::unlink(path.c_str()) == 0;
}

bool removeFilePlain(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool isLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t fileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

namespace {

class PosixRegularFile final : public RegularFile {
 public:
  PosixRegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixRegularFile() override { ::close(fd_); }

  std::optional<std::uint64_t> size() override { return size_; }

  // count is the size that bytes should reach, not how much to add: pass an empty vector to get
  // count bytes from offset. At end of file the result is true with fewer bytes, so the caller
  // must look at bytes.size().
  bool readAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& bytes) override {
    std::array<std::uint8_t, 65536> chunk{};
    off_t position = static_cast<off_t>(offset);
    while (bytes.size() < count) {
      std::size_t want = std::min(chunk.size(), count - bytes.size());
      ssize_t n = ::pread(fd_, chunk.data(), want, position);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
      position += n;
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and nothing but a regular
// file is read.
std::unique_ptr<RegularFile> openRegularFile(const std::string& path, ReadFailure& failure) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    failure = errno == ENOENT || errno == ENOTDIR ? ReadFailure::missing : ReadFailure::unreadable;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    failure = ReadFailure::unreadable;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    failure = ReadFailure::notRegular;
    return nullptr;
  }
  failure = ReadFailure::none;
  return std::make_unique<PosixRegularFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

// With signals blocked, the handler cannot run while the path is being copied and switched.
void setRemovedOnTermination(const std::string& path) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  termination::setTemporaryPath(path.c_str());
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

namespace {

class PosixLock final : public HeldLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  // Closing the descriptor ends the flock lock; the file itself stays on disk.
  ~PosixLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

LockResult lockFile(const std::string& path) {
  LockResult result;
  // Close-on-exec: a tool that inherited the descriptor would hold the lock past our end.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    result.outcome = isLink(path) ? LockOutcome::isLink : LockOutcome::failed;
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return result;
  }
  int locked;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    // Read errno before close can change it. EWOULDBLOCK means that another open of the file holds
    // the lock.
    result.outcome = errno == EWOULDBLOCK ? LockOutcome::busy : LockOutcome::failed;
    ::close(fd);
    return result;
  }
  result.outcome = LockOutcome::taken;
  result.lock = std::make_unique<PosixLock>(fd);
  return result;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

class PosixOutputFile final : public OutputFile {
 public:
  // The slot keeps the addresses of buffer_ and pending_, so the object must not move while it is
  // open.
  explicit PosixOutputFile(int fd) : fd_(fd) { openfiles::add(fd_, buffer_.data(), &pending_); }
  ~PosixOutputFile() override { close(); }

  // True means taken into the buffer, not yet written: 5000 bytes into an empty buffer send 4096
  // and leave 904 pending. After a failed drain later calls return false too, and only close tells
  // whether the tail got out.
  bool write(const void* data, std::size_t size) override {
    if (fd_ < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      std::size_t room = buffer_.size() - pending_;
      std::size_t take = std::min(room, size);
      std::memcpy(buffer_.data() + pending_, bytes, take);
      // Counted only after the copy, since the handler writes out pending_ bytes from the start of
      // the buffer.
      pending_ = pending_ + take;
      bytes += take;
      size -= take;
      written_ += take;
      if (pending_ == buffer_.size()) drain();
    }
    return !failed_;
  }

  bool close() override {
    if (fd_ < 0) return !failed_;
    drain();
    // Leave the table before closing, or the handler could close a descriptor number that has
    // since been given to another file.
    openfiles::remove(fd_);
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
  }

  std::uint64_t bytesWritten() const override { return written_; }

 private:
  void drain() {
    std::size_t done = 0;
    while (done < pending_) {
      ssize_t n = ::write(fd_, buffer_.data() + done, pending_ - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // Also after an error: what was left is dropped, because with a full buffer write would find
    // no room and loop for ever.
    pending_ = 0;
  }

  int fd_;
  std::array<char, 4096> buffer_{};
  volatile std::size_t pending_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> createFile(const std::string& path, CreateMode mode) {
  struct stat existing {};
  const bool present = ::lstat(path.c_str(), &existing) == 0;
  if (present && S_ISLNK(existing.st_mode)) return nullptr;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (mode == CreateMode::createOrTruncate) {
    // A new file in the old one's place: emptying it would empty every other name it has.
    if (present && !S_ISDIR(existing.st_mode) && ::unlink(path.c_str()) != 0) return nullptr;
    // If something else takes the name after the unlink, the open fails instead of writing into
    // it. A folder there fails the same way.
    flags |= O_EXCL;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixOutputFile>(fd);
}

}  // namespace platform
