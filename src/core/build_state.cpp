#include "core/build_state.h"

#include <filesystem>

#include "core/settings.h"
#include "platform/files.h"

BuildState BuildState::startUp(Console& console) {
  BuildState state;
  state.titleText = settings::titleText;
  state.basicMode = 0;
  state.varAddress = 32041;
  state.noCleanup = 0;
  state.verbose = 0;
  state.gameTapePath = pathFromAsm("game.tap");
  state.console = &console;
  return state;
}

std::string RunSettings::inBase(const std::string& name) const { return baseDir + name; }

std::string RunSettings::inAsm(const std::string& name) const {
  return baseDir + "asm" + platform::pathSeparator() + name;
}

std::string RunSettings::resolveFromAsm(const std::string& path) const {
  // Through u8string: a narrow std::filesystem path is in the ANSI code page on Windows, and
  // our texts are UTF-8.
  const auto utf8 = [](const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  };
  const std::filesystem::path given = utf8(path);
  if (given.is_absolute() || path.empty()) return path;
  const std::u8string resolved = (utf8(baseDir) / "asm" / given).lexically_normal().u8string();
  return std::string(resolved.begin(), resolved.end());
}

std::string pathFromAsm(const std::string& name) {
  return std::string("..") + platform::pathSeparator() + name;
}
