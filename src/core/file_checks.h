#pragma once

#include <memory>
#include <string>

#include "core/build_state.h"
#include "platform/files.h"

// The intermediate files are the run's own: they are made anew in the working folder, never
// through a link that stands where one goes. `shownAs` is the name messages give the file
// ("../screen.tap").

// "ERROR!! <shownAs> is a link, and cadenzor never writes through one".
std::string linkMessage(const std::string& shownAs);

// Ends the run with linkMessage when a link stands at `path`.
void refuseLink(BuildState& state, const std::string& path, const std::string& shownAs);

// Removes the file at `path` (read-only or not); ends the run with linkMessage when a link
// stands there, which is refused, not removed.
void removeOwnFile(BuildState& state, const std::string& path, const std::string& shownAs);

// A new file at `path` in place of any old one; ends the run with linkMessage when a link
// stands there. Null when it cannot be created otherwise.
std::unique_ptr<platform::OutputFile> createOwnFile(BuildState& state, const std::string& path,
                                                    const std::string& shownAs);

// The message for an input that cannot be read: "ERROR!! Could not find <shownAs>", "... is
// not a regular file", "... is larger than <maxBytes> bytes" or "ERROR!! Could not read ...".
std::string readFailureMessage(platform::ReadFailure failure, const std::string& shownAs,
                               std::size_t maxBytes);

// Makes room for a file that a tool writes: ends the run with linkMessage when a link stands
// at `path`, and with "ERROR!! Could not remove <shownAs>" when an old file there stays.
void clearForTool(BuildState& state, const std::string& path, const std::string& shownAs);
