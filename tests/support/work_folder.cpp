#include "support/work_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace fs = std::filesystem;

WorkFolder::WorkFolder(bool withAsmFolder) {
  std::string pattern = (fs::temp_directory_path() / "cadenzor-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = std::string(made) + "/";
  if (withAsmFolder) makeFolder("asm");
}

WorkFolder::~WorkFolder() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "work folder kept: %s\n", path_.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void WorkFolder::write(const std::string& relative, const std::string& bytes) const {
  fs::path target = fs::path(path_) / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << bytes;
}

void WorkFolder::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
  write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string WorkFolder::read(const std::string& relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WorkFolder::exists(const std::string& relative) const {
  return fs::exists(fs::path(path_) / relative);
}

void WorkFolder::makeFolder(const std::string& relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

CurrentDirectory::CurrentDirectory(const std::string& folder)
    : previous_(fs::current_path().string()) {
  fs::current_path(folder);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
