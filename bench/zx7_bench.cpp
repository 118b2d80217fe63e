// Compression speed and peak heap of zx7::compress on 48 KiB inputs (and larger ones for the
// trend). Run: build-dir/zx7_bench; the "peak_per_byte" counter is the heap the call
// allocates at most, per input byte, not counting the input itself.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "test_data.h"
#include "zx7/zx7.h"

namespace {

constexpr std::size_t size48K = 48 * 1024;

std::vector<std::uint8_t> abab(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t n = 0; n < size; ++n) bytes[n] = n % 2 == 0 ? 'A' : 'B';
  return bytes;
}

// The songs in `folder` one after the other, repeated up to `size`; empty when there are
// none.
std::vector<std::uint8_t> songsFrom(const std::filesystem::path& folder, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  std::error_code error;
  // A directory_iterator on a missing folder throws, while this test with an error code just
  // leaves the result empty, and compressInput then skips the case.
  if (!std::filesystem::is_directory(folder, error)) return bytes;
  std::vector<std::filesystem::path> songs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".pt3") songs.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps the input the same from run to run.
  std::sort(songs.begin(), songs.end());
  // Songs go in whole and the last round may overshoot; the cut comes after the loop.
  while (!songs.empty() && bytes.size() < size) {
    for (const auto& song : songs) {
      std::ifstream in(song, std::ios::binary);
      bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), {});
    }
  }
  if (bytes.size() > size) bytes.resize(size);
  return bytes;
}

void compressInput(benchmark::State& state, const std::vector<std::uint8_t>& input) {
  // An empty input would also make the peak_per_byte division below divide by zero.
  if (input.empty()) {
    state.SkipWithError("input not available");
    return;
  }
  std::size_t packed = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    // The reset sets the peak to the bytes in use, so it can't lie below `before` and the unsigned
    // subtraction can't wrap. The input is already allocated and drops out of the difference: with
    // 49,152 bytes of input, a difference of 98,304 gives a peak_per_byte of 2.
    zx7bench::resetHeapPeak();
    const std::size_t before = zx7bench::heapInUse();
    const std::vector<std::uint8_t> stream = zx7::compress(input);
    peak = std::max(peak, zx7bench::heapPeak() - before);
    packed = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["input"] = static_cast<double>(input.size());
  state.counters["packed"] = static_cast<double>(packed);
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(input.size());
}

// The lambda owns the input, moved in, because the benchmark runs after registerCase has returned.
// Zero iterations leave the count to the library.
void registerCase(const std::string& name, std::vector<std::uint8_t> input, int iterations = 0) {
  auto* bench = benchmark::RegisterBenchmark(
      name.c_str(),
      [input = std::move(input)](benchmark::State& state) { compressInput(state, input); });
  bench->Unit(benchmark::kMillisecond);
  if (iterations > 0) bench->Iterations(iterations);
}

}  // namespace

// Registration comes before RunSpecifiedBenchmarks, which runs what is registered by then.
// Initialize takes the library's own flags out of argv, so an argument that remains is unknown and
// ends the program with 1.
int main(int argc, char** argv) {
  registerCase("Zeros/48K", std::vector<std::uint8_t>(size48K, 0));
  registerCase("Abab/48K", abab(size48K));
  registerCase("Random/48K", zx7test::randomBytes(size48K, 1));
  registerCase("MusicLike/48K", zx7test::musicLike(size48K, 1));
  registerCase("RealSongs/48K", songsFrom(CADENZOR_REALWORLD_DIR "/pt3", size48K));
  registerCase("ExampleSongs/48K", songsFrom(ZX7_SOURCE_DIR "/examples/demo/bin", size48K));
  registerCase("MusicLike/1M", zx7test::musicLike(1 << 20, 2), 3);
  registerCase("Zeros/16M", std::vector<std::uint8_t>(zx7::maxInputSize, 0), 1);
  registerCase("Random/16M", zx7test::randomBytes(zx7::maxInputSize, 3), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
