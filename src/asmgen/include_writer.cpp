/*
 * Turns a title and a list of lines into an include file on disk, in place of any former one.
 * writeIncludeFile does the whole job; a caller that needs another layout or softer errors takes
 * replaceIncludeFile alone and then has to write, check and close the file itself.
 */
#include "asmgen/include_writer.h"

#include "core/file_checks.h"
#include "core/run_end.h"

// Body lines carry no line end of their own; an empty string gives a blank line.
std::string includeFileText(const std::string& titleText, const std::vector<std::string>& body) {
  std::string text = ";" + titleText + "\r\n";
  for (const std::string& line : body) text += line + "\r\n";
  return text;
}

std::unique_ptr<platform::OutputFile> replaceIncludeFile(BuildState& state,
                                                         const std::string& name) {
  const std::string path = state.inAsm(name);
  const std::string shownAs = "asm" + std::string(1, platform::pathSeparator()) + name;
  // Removed with its attributes reset first, so that a read-only file goes too.
  removeOwnFile(state, path, shownAs);
  return createOwnFile(state, path, shownAs);
}

void writeIncludeFile(BuildState& state, const std::string& name,
                      const std::vector<std::string>& body, IncludeReport report) {
  auto file = replaceIncludeFile(state, name);
  if (!file) fatalExit(state, "ERROR!! Could not save asm\\" + name);
  const std::string text = includeFileText(state.titleText, body);
  const bool written = file->write(text.data(), text.size());
  // close() stands first in the condition so that it runs even after a failed write.
  if (!file->close() || !written) fatalExit(state, "ERROR!! Could not write asm\\" + name);
  if (report == IncludeReport::generatingLine) {
    state.console->printLine("Generating asm \t\t: OK !! - Saved " + name);
  }
}
