/*
 * Tests the Windows file functions in platform on real files in a test folder, from creating and
 * reading to locking, listing and renaming. Windows checks sharing for each open handle, so
 * HeldFile can cause a conflict from inside the same process. The tests then compare returned
 * values with what is really on disk, including what other handles may do while a file is open.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/win32/wide_text.h"
#include "windows/windows_test_folder.h"

namespace {

using platform::win32::widen;

// A handle held by this process, standing in for another program that has the file open.
class HeldFile {
 public:
  // `share` says what other handles may do while this one is open, and 0 refuses them reading,
  // writing and deleting. The file must exist already, and the conflict lasts until the object
  // leaves its scope.
  HeldFile(const std::string& path, DWORD share)
      : handle_(::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldFile() { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

bool writeAndClose(platform::OutputFile& file, const std::string& bytes) {
  const bool written = file.write(bytes.data(), bytes.size());
  // close comes first in the condition so that it runs even after a failed write. Bytes still in
  // the buffer reach the disk at that point, so its result counts too.
  return file.close() && written;
}

TEST(WindowsFiles, PathSeparatorIsBackslash) { EXPECT_EQ(platform::pathSeparator(), '\\'); }

TEST(WindowsFiles, CreateReplacesContentsAndWritesThroughTheBuffer) {
  WindowsTestFolder folder;
  folder.write("a.asm", "old contents that are longer");
  auto file = platform::createFile(folder.file("a.asm"), platform::CreateMode::createOrTruncate);
  ASSERT_TRUE(file);
  // 10000 bytes fill the 4096-byte buffer twice and leave 1808, so the test covers both the writes
  // on the way and the rest written by close.
  const std::string big(10000, 'x');
  EXPECT_TRUE(writeAndClose(*file, big));
  EXPECT_EQ(file->bytesWritten(), 10000u);
  EXPECT_EQ(folder.read("a.asm"), big);
}

TEST(WindowsFiles, KeepContentsOverwritesFromTheStart) {
  WindowsTestFolder folder;
  folder.write("a.tap", "0123456789");
  auto file = platform::createFile(folder.file("a.tap"), platform::CreateMode::createKeepContents);
  ASSERT_TRUE(file);
  // Two bytes replace the first two and the other eight stay, so the file keeps its length of 10.
  EXPECT_TRUE(writeAndClose(*file, "ab"));
  EXPECT_EQ(folder.read("a.tap"), "ab23456789");
}

TEST(WindowsFiles, ReadOnlyFileIsRemovedOnlyWithItsAttributesReset) {
  WindowsTestFolder folder;
  folder.write("music.asm", "old");
  folder.makeReadOnly("music.asm");
  // Windows refuses to delete a read-only file. The plain removal comes first, since removeFile
  // clears the attribute and takes the file away.
  EXPECT_FALSE(platform::removeFilePlain(folder.file("music.asm")));
  EXPECT_TRUE(folder.exists("music.asm"));
  EXPECT_TRUE(platform::removeFile(folder.file("music.asm")));
  EXPECT_FALSE(folder.exists("music.asm"));
}

TEST(WindowsFiles, FileHeldWithoutSharingCannotBeCreatedOrRemoved) {
  WindowsTestFolder folder;
  folder.write("music.asm", "old");
  HeldFile held(folder.file("music.asm"), 0);
  EXPECT_FALSE(platform::removeFile(folder.file("music.asm")));
  EXPECT_FALSE(platform::createFile(folder.file("music.asm"), platform::CreateMode::createOrTruncate));
  EXPECT_FALSE(platform::readWholeFile(folder.file("music.asm")));
}

TEST(WindowsFiles, FileSharedForWritingOnlyIsEmptiedByTheSecondAttempt) {
  WindowsTestFolder folder;
  folder.write("music.asm", "old contents");
  {
    // The holder permits writing but not reading, so an open that asks for read access is refused
    // while one for writing can succeed. The new handle must itself share reading and writing,
    // because the holder has both.
    HeldFile held(folder.file("music.asm"), FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    auto file =
        platform::createFile(folder.file("music.asm"), platform::CreateMode::createOrTruncate);
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeAndClose(*file, "new"));
  }
  // Read after the inner block, because the holder would have refused it.
  EXPECT_EQ(folder.read("music.asm"), "new");
}

TEST(WindowsFiles, OpenFileLetsOthersReadWriteAndDelete) {
  WindowsTestFolder folder;
  auto file = platform::createFile(folder.file("screen.tap"), platform::CreateMode::createOrTruncate);
  ASSERT_TRUE(file);
  const std::string text(5000, 's');  // more than the buffer: some of it is on disk
  ASSERT_TRUE(file->write(text.data(), text.size()));
  const auto seen = platform::readWholeFile(folder.file("screen.tap"));
  ASSERT_TRUE(seen);
  // Of the 5000 bytes one full buffer is on disk, and the other 904 wait in memory for the close.
  EXPECT_EQ(seen->size(), 4096u);
  HANDLE writer = ::CreateFileW(widen(folder.file("screen.tap")).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  ::CloseHandle(writer);
  // Deleting works while the file is open because its handle shares deletion. Windows removes the
  // file once the last handle is closed.
  EXPECT_TRUE(::DeleteFileW(widen(folder.file("screen.tap")).c_str()));
  file->close();
}

TEST(WindowsFiles, CreateFailsInAMissingFolder) {
  WindowsTestFolder folder;
  EXPECT_FALSE(platform::createFile(folder.file("missing\\music.asm"),
                                    platform::CreateMode::createOrTruncate));
}

TEST(WindowsFiles, ReadFileBytesFromAnOffset) {
  WindowsTestFolder folder;
  folder.write("game.tap", "0123456789");
  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::string expected;
  };
  // Reading past the end is no error: offset 7 with count 10 gives the three bytes that remain,
  // and offsets 10 and 20 give an empty result that still counts as success. A missing file gives
  // no result at all.
  const Case cases[] = {{0, 4, "0123"}, {7, 10, "789"}, {10, 5, ""}, {20, 5, ""}, {3, 0, ""}};
  for (const Case& item : cases) {
    const auto bytes = platform::readFileBytes(folder.file("game.tap"), item.offset, item.count);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), item.expected) << item.offset;
  }
  EXPECT_FALSE(platform::readFileBytes(folder.file("missing.tap"), 0, 4));
}

TEST(WindowsFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  WindowsTestFolder folder;
  folder.write("five", "12345");
  ::CreateDirectoryA(folder.file("sub").c_str(), nullptr);
  struct Case {
    std::string path;
    std::size_t limit;
    platform::ReadFailure failure;
  };
  // The limit is inclusive, so five bytes pass with 5 and fail with 4. "NUL" can be opened but is
  // a device, so it is refused like the folder.
  const Case cases[] = {
      {folder.file("five"), 5, platform::ReadFailure::none},
      {folder.file("five"), 4, platform::ReadFailure::tooLarge},
      {folder.file("sub"), 5, platform::ReadFailure::notRegular},
      {"NUL", 5, platform::ReadFailure::notRegular},
      {folder.file("none"), 5, platform::ReadFailure::missing},
  };
  for (const Case& item : cases) {
    const platform::ReadResult result = platform::readRegularFile(item.path, item.limit);
    EXPECT_EQ(result.failure, item.failure) << item.path;
    // A failed read returns no bytes, not even the part that would have fitted the limit.
    EXPECT_EQ(result.bytes.size(), item.failure == platform::ReadFailure::none ? 5u : 0u);
  }
}

TEST(WindowsFiles, ALockFileIsHeldByOneAtATime) {
  WindowsTestFolder folder;
  platform::LockResult first = platform::lockFile(folder.file("cadenzor.lock"));
  EXPECT_EQ(first.outcome, platform::LockOutcome::taken);
  // Busy even though the same process holds the lock, so the lock belongs to the object and not to
  // the process.
  EXPECT_EQ(platform::lockFile(folder.file("cadenzor.lock")).outcome, platform::LockOutcome::busy);
  // Destroying the lock object releases it, and the next attempt succeeds.
  first.lock.reset();
  EXPECT_EQ(platform::lockFile(folder.file("cadenzor.lock")).outcome, platform::LockOutcome::taken);
}

TEST(WindowsFiles, SizesAndExistence) {
  WindowsTestFolder folder;
  folder.write("five", "12345");
  folder.write("empty", "");
  ::CreateDirectoryW(widen(folder.file("sub")).c_str(), nullptr);
  // An empty file gives 0, while -1 stands for both a missing file and a folder, so callers must
  // not add up sizes without checking.
  EXPECT_EQ(platform::fileSize(folder.file("five")), 5);
  EXPECT_EQ(platform::fileSize(folder.file("empty")), 0);
  EXPECT_EQ(platform::fileSize(folder.file("sub")), -1);
  EXPECT_EQ(platform::fileSize(folder.file("none")), -1);
}

TEST(WindowsFiles, ListingIsSortedByNameAndMatchesTheSuffixInAnyCase) {
  WindowsTestFolder folder;
  for (const char* name : {"music03.pt3", "music01.pt3", "MUSIC02.PT3", "notes.txt", "a.pt3x"}) {
    folder.write(name, std::string(3, 'x'));
  }
  ::CreateDirectoryW(widen(folder.file("old.pt3")).c_str(), nullptr);
  const auto entries = platform::listDirectory(folder.path(), ".pt3");
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    // A folder is marked with a slash and its size is left out of the comparison.
    names.push_back(entry.name + (entry.isDirectory ? "/" : ":" + std::to_string(entry.size)));
  }
  // Capitals sort before small letters, so "MUSIC02.PT3" comes first although its number is in the
  // middle. "a.pt3x" is left out because the suffix must end the name, and a folder with a
  // matching name is kept.
  const std::vector<std::string> expected = {"MUSIC02.PT3:3", "music01.pt3:3", "music03.pt3:3",
                                             "old.pt3/"};
  EXPECT_EQ(names, expected);
}

TEST(WindowsFiles, ListingReportsSizesBeyondFourGigabytes) {
  WindowsTestFolder folder;
  HANDLE file = ::CreateFileW(widen(folder.file("huge.pt3")).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  // Above the 32-bit limit of 4294967295. A listing that used just the low half of the size would
  // report 705032704.
  size.QuadPart = 5'000'000'000LL;
  // SetEndOfFile cuts or extends the file at the current position, so the pointer has to move
  // first. No data is written, but the disk needs room for the size.
  ASSERT_TRUE(::SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(::SetEndOfFile(file));
  ::CloseHandle(file);
  const auto entries = platform::listDirectory(folder.path(), ".pt3");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 5'000'000'000ULL);
}

TEST(WindowsFiles, ListingOfAMissingFolderIsEmpty) {
  WindowsTestFolder folder;
  // The caller gets the same answer as for a folder without matching files.
  EXPECT_TRUE(platform::listDirectory(folder.file("bin"), ".pt3").empty());
}

TEST(WindowsFiles, RenameReplacesTheTarget) {
  WindowsTestFolder folder;
  folder.write("out_GAME.tap.partial", "new tape");
  folder.write("out_GAME.tap", "old tape that is longer");
  // The target exists and is longer, so the check below would show leftover bytes if it were
  // overwritten in place.
  EXPECT_TRUE(platform::renameReplacing(folder.file("out_GAME.tap.partial"), folder.file("out_GAME.tap")));
  EXPECT_EQ(folder.read("out_GAME.tap"), "new tape");
  EXPECT_FALSE(folder.exists("out_GAME.tap.partial"));
}

TEST(WindowsFiles, CurrentDirectoryHasNoTrailingBackslashExceptAtTheRoot) {
  WindowsTestFolder folder;
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::string before = platform::currentDirectory();
  ASSERT_TRUE(platform::changeDirectory(folder.path()));
  // The folder's own path ends in a backslash, which has to be added before the two can be equal.
  // At the root it is part of the path and stays.
  EXPECT_EQ(platform::currentDirectory() + "\\", folder.path());
  ASSERT_TRUE(platform::changeDirectory("C:\\"));
  EXPECT_EQ(platform::currentDirectory(), "C:\\");
  EXPECT_FALSE(platform::changeDirectory(folder.file("missing")));
  ASSERT_TRUE(platform::changeDirectory(before));
}

}  // namespace
