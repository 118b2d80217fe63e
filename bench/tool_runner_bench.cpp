// How much CPU time cadenzor itself spends while an outside tool runs: the tool prints
// 10,000 lines over two seconds, and the time must stay far below the tool's own, well
// under 50 ms, in both console modes.
//
//   tool_runner_bench            measures and prints one line per mode
//   tool_runner_bench --tool     is the fake tool it runs

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "core/build_state.h"
#include "platform/system.h"
#include "tools/tool_runner.h"

namespace {

constexpr int batches = 100;
constexpr int linesPerBatch = 100;
constexpr auto pauseBetweenBatches = std::chrono::milliseconds(20);
constexpr double budgetMilliseconds = 50.0;

int actAsTool() {
  for (int batch = 0; batch < batches; ++batch) {
    for (int line = 0; line < linesPerBatch; ++line) {
      std::cout << "line " << batch * linesPerBatch + line << " of the fake tool's output\r\n";
    }
    std::cout.flush();
    std::this_thread::sleep_for(pauseBetweenBatches);
  }
  return 0;
}

// Counts what a verbose run would show, without the cost of a terminal.
class CountingConsole final : public Console {
 public:
  void writeLine(std::string_view text) override {
    ++lines;
    bytes += text.size() + 1;
  }
  void writeText(std::string_view text) override { bytes += text.size(); }
  void setColour(int) override {}
  void pauseFor(int) override {}
  int lines = 0;
  std::size_t bytes = 0;
};

bool measure(const std::string& self, int verbose) {
  CountingConsole console;
  BuildState state = BuildState::startUp(console);
  state.verbose = verbose;
  const std::clock_t cpuBefore = std::clock();
  const auto wallBefore = std::chrono::steady_clock::now();
  runTool(state, self, {"--tool"});
  const std::clock_t cpuAfter = std::clock();
  const auto wallAfter = std::chrono::steady_clock::now();
  const double cpu = 1000.0 * static_cast<double>(cpuAfter - cpuBefore) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double, std::milli>(wallAfter - wallBefore).count();
  std::printf(
      "%-8s tool ran %.0f ms wall; cadenzor used %.2f ms CPU (budget %.0f ms); %d console lines\n",
      verbose ? "verbose" : "normal", wall, cpu, budgetMilliseconds, console.lines);
  return cpu < budgetMilliseconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--tool") return actAsTool();
  const std::string self = platform::findOnPath(argv[0]);
  if (self.empty()) {
    std::fprintf(stderr, "tool_runner_bench: cannot find itself as %s\n", argv[0]);
    return 2;
  }
  const bool normalFits = measure(self, 0);
  const bool verboseFits = measure(self, 1);
  return normalFits && verboseFits ? 0 : 1;
}
