/*
 * Keeps the run from writing or deleting through links, and words the failures of reading an
 * input. Creating, removing and clearing all go through refuseLink first, which ends in
 * fatalExit's throw, so no step after it runs when a link stands at the path. clearForTool builds
 * on removeOwnFile and adds a check that the path is free.
 */
#include "core/file_checks.h"

#include "core/run_end.h"

std::string linkMessage(const std::string& shownAs) {
  return "ERROR!! " + shownAs + " is a link, and cadenzor never writes through one";
}

void refuseLink(BuildState& state, const std::string& path, const std::string& shownAs) {
  if (platform::isLink(path)) fatalExit(state, linkMessage(shownAs));
}

std::unique_ptr<platform::OutputFile> createOwnFile(BuildState& state, const std::string& path,
                                                    const std::string& shownAs) {
  refuseLink(state, path, shownAs);
  auto file = platform::createFile(path, platform::CreateMode::createOrTruncate);
  // A link put there meanwhile is not followed either; say why the create failed.
  if (!file) refuseLink(state, path, shownAs);
  // Null reaches the caller when no link explains the failure, so it must be tested before use.
  return file;
}

void removeOwnFile(BuildState& state, const std::string& path, const std::string& shownAs) {
  refuseLink(state, path, shownAs);
  platform::removeFile(path);
}

void clearForTool(BuildState& state, const std::string& path, const std::string& shownAs) {
  removeOwnFile(state, path, shownAs);
  // The result of removeFile is not looked at, so an old file that stays, which could pass for the
  // tool's new output, shows only here.
  if (platform::pathExists(path)) fatalExit(state, "ERROR!! Could not remove " + shownAs);
}

std::string readFailureMessage(platform::ReadFailure failure, const std::string& shownAs,
                               std::size_t maxBytes) {
  switch (failure) {
    case platform::ReadFailure::missing:
      return "ERROR!! Could not find " + shownAs;
    case platform::ReadFailure::notRegular:
      return "ERROR!! " + shownAs + " is not a regular file";
    case platform::ReadFailure::tooLarge:
      return "ERROR!! " + shownAs + " is larger than " + std::to_string(maxBytes) + " bytes";
    case platform::ReadFailure::none:
    case platform::ReadFailure::unreadable:
      break;
  }
  return "ERROR!! Could not read " + shownAs;
}
