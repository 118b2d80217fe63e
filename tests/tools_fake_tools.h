#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/run_command.h"
#include "support/work_folder.h"

// Writes an executable shell script at `relative` in `work`; returns its full path.
inline std::string writeFakeTool(const WorkFolder& work, const std::string& relative,
                                 const std::string& body) {
  work.write(relative, "#!/bin/sh\n" + body);
  namespace fs = std::filesystem;
  fs::permissions(work.file(relative), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
  return work.file(relative);
}

// A fake tool that prints exactly `bytes` on its standard output and exits.
inline std::string writePrintingTool(const WorkFolder& work, const std::string& relative,
                                     const std::string& bytes) {
  work.write(relative + ".out", bytes);
  return writeFakeTool(work, relative, "cat " + shellQuote(work.file(relative + ".out")) + "\n");
}

// Every line a started program gives, or {"<not started>"}.
inline std::vector<std::string> capturedLines(const platform::ProgramCall& call) {
  auto running = platform::startCaptured(call);
  if (!running) return {"<not started>"};
  std::vector<std::string> lines;
  while (auto line = running->nextLine()) lines.push_back(*line);
  return lines;
}

inline platform::ProgramCall callOf(const std::string& program,
                                    std::vector<std::string> arguments = {}) {
  platform::ProgramCall call;
  call.program = program;
  call.arguments = std::move(arguments);
  return call;
}
