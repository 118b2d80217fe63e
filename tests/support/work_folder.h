#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh working folder under the system's temporary folder, with an asm folder inside.
// It is removed when the test passes and left behind (its path printed) when it fails.
class WorkFolder {
 public:
  explicit WorkFolder(bool withAsmFolder = true);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Absolute path, ending in "/".
  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + relative; }

  void write(const std::string& relative, const std::string& bytes) const;
  void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void makeFolder(const std::string& relative) const;

 private:
  std::string path_;
};

// Runs `body` with the current directory set to `folder`, restoring it afterwards.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& folder);
  ~CurrentDirectory();

 private:
  std::string previous_;
};
