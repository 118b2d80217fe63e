#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "platform/files.h"

// The bytes of a generated include file: ";" + title, then each body line, every line
// ended by CR LF.
std::string includeFileText(const std::string& titleText, const std::vector<std::string>& body);

// Removes baseDir/asm/<name> (read-only or not) and creates it anew; null when it cannot be
// created.
std::unique_ptr<platform::OutputFile> replaceIncludeFile(const BuildState& state,
                                                         const std::string& name);

enum class IncludeReport { generatingLine, none };

// Replaces baseDir/asm/<name> with the header line and the body lines and (unless told
// otherwise) prints the "Generating asm" report line; ends the run with
// "ERROR!! Could not save asm\<name>" when the file cannot be created.
void writeIncludeFile(BuildState& state, const std::string& name,
                      const std::vector<std::string>& body,
                      IncludeReport report = IncludeReport::generatingLine);
