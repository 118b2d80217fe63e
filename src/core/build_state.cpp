/*
 * Sets a run's starting values and turns file names into paths under the base folder. Names are
 * either joined directly (inBase, inAsm) or resolved as a user's path, where an absolute one stays
 * as given.
 */
#include "core/build_state.h"

#include <filesystem>

#include "core/memory_map.h"
#include "core/settings.h"
#include "platform/files.h"

BuildState BuildState::startUp(Console& console) {
  BuildState state;
  state.titleText = settings::titleText;
  state.basicMode = 0;
  state.varAddress = memoryMap::defaultVariable;
  state.noCleanup = 0;
  state.verbose = 0;
  state.gameTapePath = pathFromAsm("game.tap");
  // Only the address is kept, so the console must outlive the state.
  state.console = &console;
  return state;
}

// No separator is added, so baseDir has to end with one unless it is empty.
std::string RunSettings::inBase(const std::string& name) const { return baseDir + name; }

std::string RunSettings::inAsm(const std::string& name) const {
  return baseDir + "asm" + platform::pathSeparator() + name;
}

namespace {

// Through u8string: a narrow std::filesystem path is in the ANSI code page on Windows, and
// our texts are UTF-8.
std::filesystem::path utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string resolveFrom(const std::string& folder, const std::string& path) {
  const std::filesystem::path given = utf8Path(path);
  // An empty path stays empty; joined, it would name the folder itself.
  if (given.is_absolute() || path.empty()) return path;
  // Works on the text alone, without the disk: asm/../game.tap becomes game.tap.
  const std::u8string resolved = (utf8Path(folder) / given).lexically_normal().u8string();
  return std::string(resolved.begin(), resolved.end());
}

}  // namespace

std::string RunSettings::resolveFromAsm(const std::string& path) const {
  return resolveFrom(baseDir + "asm", path);
}

std::string RunSettings::resolveFromBase(const std::string& path) const {
  return resolveFrom(baseDir, path);
}

std::vector<std::string> RunSettings::gameTapeCandidates() const {
  std::vector<std::string> candidates = {resolveFromAsm(gameTapePath)};
  const std::string fromBase = resolveFromBase(gameTapePath);
  // The base folder is a second choice for a given path only, and an absolute path, which resolves
  // alike both ways, is listed once.
  if (gameTapeGiven && fromBase != candidates.front()) candidates.push_back(fromBase);
  return candidates;
}

std::string pathFromAsm(const std::string& name) {
  return std::string("..") + platform::pathSeparator() + name;
}
