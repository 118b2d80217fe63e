/*
 * Gives tests a temporary folder of their own and a scoped change of the current directory. The
 * constructor makes the folder and keeps its path as UTF-8 text; the file methods join relative
 * names to that path, and the destructor removes the folder or keeps it, depending on the test's
 * result. Paths cross between text and std::filesystem through two helpers, so both directions use
 * the same encoding.
 */
#include "support/work_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Test texts are UTF-8, as the program's are; a narrow std::filesystem path would be read in
// the ANSI code page on Windows.
fs::path utf8Path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

WorkFolder::WorkFolder(bool withAsmFolder) {
  std::random_device random;
  fs::path made;
  for (int attempt = 0;; ++attempt) {
    made = fs::temp_directory_path() / ("cadenzor-test-" + std::to_string(random()));
    // create_directory returns false when the folder already exists, so a name in use leads to
    // another try with a new number.
    if (fs::create_directory(made)) break;
    if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
  }
  // The trailing separator lets file() append a relative name directly.
  path_ = utf8Text(made) + static_cast<char>(fs::path::preferred_separator);
  if (withAsmFolder) makeFolder("asm");
}

WorkFolder::~WorkFolder() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "work folder kept: %s\n", path_.c_str());
    return;
  }
  // With an error_code, a failed removal is not thrown as a filesystem_error out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(utf8Path(path_), ignored);
}

void WorkFolder::write(const std::string& relative, const std::string& bytes) const {
  fs::path target = utf8Path(path_) / utf8Path(relative);
  // Missing parent folders come first, since ofstream creates files but not folders.
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << bytes;
}

void WorkFolder::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
  write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string WorkFolder::read(const std::string& relative) const {
  std::ifstream in(utf8Path(path_) / utf8Path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WorkFolder::exists(const std::string& relative) const {
  return fs::exists(utf8Path(path_) / utf8Path(relative));
}

void WorkFolder::makeFolder(const std::string& relative) const {
  fs::create_directories(utf8Path(path_) / utf8Path(relative));
}

CurrentDirectory::CurrentDirectory(const std::string& folder)
    : previous_(utf8Text(fs::current_path())) {
  fs::current_path(utf8Path(folder));
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(utf8Path(previous_), ignored);
}

