/*
 * Gives the rest of the program its file operations on Windows: paths come in as UTF-8, are
 * widened for each system call, and names go back as UTF-8. Reading, locking and writing each hand
 * out an object that owns one handle and closes it when destroyed. Output files also enter a table
 * of open files, so that the termination code can write out their buffers from another thread. One
 * lock guards both that table and the buffers, and it is not recursive, so a thread must release
 * it before it registers or unregisters a file.
 */
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/win32/open_files_win32.h"
#include "platform/win32/termination_win32.h"
#include "platform/win32/wide_text.h"

namespace platform {

using win32::narrow;
using win32::widen;

namespace win32 {
namespace {
constexpr int slotCount = 16;
// Holds plain pointers and owns nothing: a file must leave the table before it is destroyed. A
// null slot is free.
RegisteredFile* openFiles[slotCount] = {};
SRWLOCK openFilesLock = SRWLOCK_INIT;
}  // namespace

void lockOpenFiles() { ::AcquireSRWLockExclusive(&openFilesLock); }
void unlockOpenFiles() { ::ReleaseSRWLockExclusive(&openFilesLock); }

void registerOpenFile(RegisteredFile* file) {
  lockOpenFiles();
  for (auto& slot : openFiles) {
    if (slot == nullptr) {
      slot = file;
      break;
    }
  }
  unlockOpenFiles();
}

void unregisterOpenFile(RegisteredFile* file) {
  lockOpenFiles();
  for (auto& slot : openFiles) {
    if (slot == file) slot = nullptr;
  }
  unlockOpenFiles();
}

// The lock is not released on return, so a thread that still tries to write waits in lockOpenFiles
// and cannot touch a buffer that has already been written out.
void flushAndCloseAllForExit() {
  lockOpenFiles();
  for (auto& slot : openFiles) {
    if (slot != nullptr) slot->flushAndCloseForExit();
    slot = nullptr;
  }
}
}  // namespace win32

char pathSeparator() { return '\\'; }

namespace {

// Takes a copy, so upper-casing and trimming leave the caller's text alone. "com1 " becomes "COM1"
// and matches; "COM0" and "COM10" do not.
bool isReservedDeviceName(std::string stem) {
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Windows also takes a device name with spaces after it as the device.
  stem.erase(stem.find_last_not_of(' ') + 1);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string fileNameFrom(const std::string& text) {
  std::string name = text;
  // Every character no name may hold is ASCII, so no byte of a longer UTF-8 character is
  // taken for one.
  for (char& c : name) {
    // Compared as unsigned, because bytes of non-ASCII characters are negative where char is
    // signed and would all count as below 32. The same test catches a zero byte before strchr,
    // which would find it as the end of its list.
    if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
  }
  // A device name counts even with an extension, so only the part before the first dot is tested
  // and replaced: "nul.txt" becomes "_.txt". Without a dot the whole name is taken, and "con"
  // becomes "_".
  const std::size_t dot = name.find('.');
  if (isReservedDeviceName(name.substr(0, dot))) name.replace(0, dot, "_");
  return name;
}

std::string currentDirectory() {
  // With no buffer the call returns the size including the closing zero; the second call returns
  // the length without it. A length that is not below the size means the directory changed to a
  // longer one in between, and the result is empty.
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, path.data());
  if (length == 0 || length >= needed) return {};
  path.resize(length);
  return narrow(path);
}

bool changeDirectory(const std::string& path) {
  return ::SetCurrentDirectoryW(widen(path).c_str()) != 0;
}

namespace {

bool endsWithIgnoringAsciiCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  // Only A to Z are folded, so bytes of longer UTF-8 characters must match exactly. The size check
  // above keeps the start of the range inside the name.
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

std::vector<DirectoryEntry> listDirectory(const std::string& directory, const std::string& suffix) {
  std::vector<DirectoryEntry> entries;
  std::string pattern = directory;
  // An empty directory gets no separator, since "\*" would list the root of the drive instead of
  // the current directory.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += "*" + suffix;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(widen(pattern).c_str(), &found);
  // A folder that cannot be read and one without matches both give an empty list.
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    DirectoryEntry entry;
    entry.name = narrow(found.cFileName);
    // A wild card also matches short 8.3 names ("*.pt3" finds "song.pt3x" through
    // "SONG~1.PT3"); only names that really end in the suffix count.
    if (entry.name == "." || entry.name == ".." || !endsWithIgnoringAsciiCase(entry.name, suffix)) {
      continue;
    }
    entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The size comes in two 32-bit halves. High 1 and low 5 give 4294967296 + 5 = 4294967301;
    // without the cast to 64 bits the shift would be undefined.
    entry.size = entry.isDirectory ? 0
                                   : (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                         found.nFileSizeLow;
    entries.push_back(entry);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The system promises no order; sorting by the bytes of the UTF-8 names makes the result the
  // same on every file system.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool removeFile(const std::string& path) {
  const std::wstring wide = widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A link is removed as it is: its attributes are its target's business.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link to a folder carries the directory flag itself and can only be removed as a folder;
    // the target and its contents stay.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ::RemoveDirectoryW(wide.c_str()) != 0;
    return ::DeleteFileW(wide.c_str()) != 0;
  }
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A read-only file cannot be deleted, which is why its attributes were reset first. Whether the
  // reset worked does not matter: only this result counts.
  return ::DeleteFileW(wide.c_str()) != 0;
}

// Leaves the attributes as they are, so a read-only file stays and the result is false.
bool removeFilePlain(const std::string& path) { return ::DeleteFileW(widen(path).c_str()) != 0; }

// Looks at the path itself, not at what it leads to. Every kind of reparse point counts, folder
// junctions too; a missing path gives false.
bool isLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A link whose target is gone still exists here, because the attributes read are the link's own.
bool pathExists(const std::string& path) {
  return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Returns -1 both for a folder and when the attributes cannot be read, so 0 means a file that is
// really empty.
std::int64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

namespace {
// Lets other programs read, write, rename or delete the file while it is open here.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}  // namespace

namespace {

class Win32RegularFile final : public RegularFile {
 public:
  explicit Win32RegularFile(HANDLE file) : file_(file) {}
  ~Win32RegularFile() override { ::CloseHandle(file_); }

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool readAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& bytes) override {
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(offset);
    // Each call sets its own position, so reads may come in any order.
    if (!::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) return false;
    std::array<std::uint8_t, 65536> chunk{};
    // Asks for what is still missing, at most one chunk at a time: a count of 100000 is read as
    // 65536 and then 34464. Zero bytes read means the end of the file, which is not an error.
    // After a failure, earlier chunks remain in the vector.
    while (bytes.size() < count) {
      const DWORD want = static_cast<DWORD>(std::min(chunk.size(), count - bytes.size()));
      DWORD got = 0;
      if (!::ReadFile(file_, chunk.data(), want, &got, nullptr)) return false;
      if (got == 0) break;
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
  }

 private:
  HANDLE file_;
};

}  // namespace

// A file on disk (not a pipe, console or other device, not a folder). Nothing here can
// wait.
std::unique_ptr<RegularFile> openRegularFile(const std::string& path, ReadFailure& failure) {
  const std::wstring wide = widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Opening a folder this way would fail with an access error and be reported as unreadable, so
  // folders are sorted out first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure = ReadFailure::notRegular;
    return nullptr;
  }
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    failure = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? ReadFailure::missing
                  : ReadFailure::unreadable;
    return nullptr;
  }
  // Names of devices and pipes can be opened like files; only the handle tells them apart.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    failure = ReadFailure::notRegular;
    return nullptr;
  }
  failure = ReadFailure::none;
  return std::make_unique<Win32RegularFile>(file);
}

// The path is widened now, so that the termination code only has to delete it.
void setRemovedOnTermination(const std::string& path) { win32::setTemporaryPath(widen(path)); }

namespace {

// Holding this object is holding the lock: closing the handle ends both the byte lock and the
// exclusive opening. The file itself stays on disk.
class Win32Lock final : public HeldLock {
 public:
  explicit Win32Lock(HANDLE file) : file_(file) {}
  ~Win32Lock() override { ::CloseHandle(file_); }

 private:
  HANDLE file_;
};

}  // namespace

LockResult lockFile(const std::string& path) {
  LockResult result;
  if (isLink(path)) {
    result.outcome = LockOutcome::isLink;
    return result;
  }
  // Shared with nobody, and locked as well: a second run can neither open nor lock it. The
  // system closes the handle when the process ends, however it ends. Not inherited by tools.
  HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    result.outcome = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                         ? LockOutcome::busy
                         : LockOutcome::failed;
    return result;
  }
  OVERLAPPED whole{};
  // One byte at offset 0 is enough, as every run asks for the same one, and it may lie beyond the
  // end of an empty file. The call fails at once instead of waiting for the holder.
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    result.outcome = error == ERROR_LOCK_VIOLATION ? LockOutcome::busy : LockOutcome::failed;
    return result;
  }
  result.outcome = LockOutcome::taken;
  result.lock = std::make_unique<Win32Lock>(file);
  return result;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  // Returns only once the move has reached the disk. Copying is not allowed as a substitute, so a
  // move to another volume fails.
  return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {

// Buffers output in memory and keeps the first failure: once failed_ is set, every later write and
// close returns false. The table holds the object's address from construction until close, so the
// object must not move.
class Win32OutputFile final : public OutputFile, private win32::RegisteredFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) { win32::registerOpenFile(this); }
  ~Win32OutputFile() override { close(); }

  bool write(const void* data, std::size_t size) override {
    win32::lockOpenFiles();
    if (file_ != INVALID_HANDLE_VALUE) {
      const char* bytes = static_cast<const char*>(data);
      while (size > 0) {
        // Fills the buffer and empties it each time it is full. With 4000 bytes pending, a write
        // of 200 takes 96, drains 4096 and leaves 104 pending. A true result therefore does not
        // mean that the bytes are on disk; close tells that.
        const std::size_t take = std::min(buffer_.size() - pending_, size);
        std::memcpy(buffer_.data() + pending_, bytes, take);
        pending_ += take;
        bytes += take;
        size -= take;
        written_ += take;
        if (pending_ == buffer_.size()) drain();
      }
    } else {
      failed_ = true;
    }
    const bool ok = !failed_;
    win32::unlockOpenFiles();
    return ok;
  }

  bool close() override {
    win32::lockOpenFiles();
    const bool wasOpen = file_ != INVALID_HANDLE_VALUE;
    if (wasOpen) closeNow();
    const bool ok = !failed_;
    win32::unlockOpenFiles();
    // Done after unlocking, because unregistering takes the same lock. A second close skips this
    // and returns the same result again.
    if (wasOpen) win32::unregisterOpenFile(this);
    return ok;
  }

  std::uint64_t bytesWritten() const override { return written_; }

 private:
  void flushAndCloseForExit() override {
    // The termination code can still find a file that has been closed but not yet unregistered;
    // there is nothing left to do for it.
    if (file_ != INVALID_HANDLE_VALUE) closeNow();
  }

  void closeNow() {
    drain();
    if (!::CloseHandle(file_)) failed_ = true;
    file_ = INVALID_HANDLE_VALUE;
  }

  void drain() {
    std::size_t done = 0;
    while (done < pending_) {
      DWORD written = 0;
      if (!::WriteFile(file_, buffer_.data() + done, static_cast<DWORD>(pending_ - done), &written,
                       nullptr) ||
          written == 0) {
        failed_ = true;
        break;
      }
      done += written;
    }
    // Reset after a failure too: write needs room in the buffer, or its loop would never get
    // further.
    pending_ = 0;
  }

  HANDLE file_;
  std::array<char, 4096> buffer_{};
  std::size_t pending_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// FILE_FLAG_OPEN_REPARSE_POINT: a link that appears at the path is opened itself, never
// followed; such a handle is refused below.
constexpr DWORD noFollow = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Keeping the contents means writing over them from the start, so whatever lies beyond the new
// data remains. The other mode empties the file.
HANDLE openForWriting(const std::wstring& path, CreateMode mode) {
  if (mode == CreateMode::createKeepContents) {
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_ALWAYS,
                         noFollow, nullptr);
  }
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                              CREATE_ALWAYS, noFollow, nullptr);
  if (file != INVALID_HANDLE_VALUE) return file;
  // Where the file may be written but not read, replacing it fails; emptying it in place
  // still works.
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, TRUNCATE_EXISTING,
                       noFollow, nullptr);
}

bool isPlainDiskFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileType(file) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

}  // namespace

std::unique_ptr<OutputFile> createFile(const std::string& path, CreateMode mode) {
  if (isLink(path)) return nullptr;
  HANDLE file = openForWriting(widen(path), mode);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // The path may have changed since the check above, so the opened handle is checked as well.
  if (!isPlainDiskFile(file)) {
    ::CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file);
}

}  // namespace platform
