/*
 * Unpacks a gzip file by starting the gzip program and collecting its standard output through a
 * pipe. The result counts only if the program started, exited normally and returned 0; otherwise
 * the caller gets nothing, even if some bytes arrived.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "reference_dump.h"

extern char** environ;

namespace pt3test {

std::optional<std::vector<uint8_t>> gunzipFile(const std::string& path) {
  if (!std::ifstream(path)) {
    return std::nullopt;
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::string program = "gzip";
  std::string option = "-dc";
  std::string file = path;
  char* argv[] = {program.data(), option.data(), file.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "gzip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never report the end.
  // Reading comes before waitpid because a child blocked on a full pipe would never exit.
  close(pipeEnds[1]);
  std::vector<uint8_t> bytes;
  if (spawned == 0) {
    uint8_t buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  }
  close(pipeEnds[0]);
  if (spawned != 0) {
    return std::nullopt;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pt3test
