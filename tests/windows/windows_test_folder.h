#pragma once

#include <string>

// A fresh folder under the Windows temporary folder for one test. Removed when the test
// passes; left behind, with its path printed, when it fails.
class WindowsTestFolder {
 public:
  WindowsTestFolder();
  ~WindowsTestFolder();
  WindowsTestFolder(const WindowsTestFolder&) = delete;
  WindowsTestFolder& operator=(const WindowsTestFolder&) = delete;

  // Absolute, ending in "\".
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void makeReadOnly(const std::string& name) const;
  bool isReadOnly(const std::string& name) const;

 private:
  std::string path_;
};

// The folder of the running test program (where the helper programs are built), ending
// in "\".
std::string testProgramFolder();
