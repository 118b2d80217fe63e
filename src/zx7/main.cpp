// The zx7 command: the only part of zx7 that touches files. Everything it writes goes to a
// temporary file beside the target first and is renamed into place once complete, so a
// failed run never leaves a partial output behind.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "version.h"
#include "zx7/zx7.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* usageText =
    "usage: zx7 [-f] INPUT [OUTPUT]      pack INPUT into OUTPUT (default: INPUT.zx7)\n"
    "       zx7 -d [-f] INPUT [OUTPUT]   unpack INPUT into OUTPUT (default: INPUT less .zx7)\n"
    "       zx7 --help                   show this text\n"
    "       zx7 --version                show the version\n"
    "  -f  overwrite OUTPUT if it exists\n";

constexpr std::string_view packedSuffix = ".zx7";

struct Failure {
  std::string message;
};

struct Options {
  bool help = false;
  bool version = false;
  bool unpack = false;
  bool force = false;
  std::vector<std::string> paths;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  bool onlyPaths = false;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-d") {
      options.unpack = true;
    } else if (arg == "-f") {
      options.force = true;
    } else {
      throw Failure{"unknown option " + arg + " (see zx7 --help)"};
    }
  }
  if (options.help || options.version) return options;
  if (options.paths.empty()) throw Failure{"no input file given (see zx7 --help)"};
  if (options.paths.size() > 2) throw Failure{"too many file names (see zx7 --help)"};
  return options;
}

std::string outputPath(const Options& options) {
  if (options.paths.size() == 2) return options.paths[1];
  const std::string& input = options.paths[0];
  if (!options.unpack) return input + std::string(packedSuffix);
  if (input.size() > packedSuffix.size() && input.ends_with(packedSuffix)) {
    return input.substr(0, input.size() - packedSuffix.size());
  }
  throw Failure{input + " does not end in .zx7: name the output file"};
}

std::vector<std::uint8_t> readInput(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) throw Failure{"cannot read " + path + ": no such file"};
  if (fs::is_directory(status)) throw Failure{"cannot read " + path + ": it is a folder"};
  // A FIFO or a device would keep us waiting, or feed us without end.
  if (!fs::is_regular_file(status)) throw Failure{"cannot read " + path + ": not a regular file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw Failure{"cannot read " + path};
  if (size == 0) throw Failure{path + " is empty"};
  if (static_cast<std::uintmax_t>(size) > zx7::maxInputSize) {
    throw Failure{path + " is larger than " + std::to_string(zx7::maxInputSize >> 20) + " MiB"};
  }
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) throw Failure{"cannot read " + path};
  return bytes;
}

// A name beside `path` that nothing uses yet, as far as can be seen; if the folder cannot
// be looked into, creating the file there fails and reports the output as not writable.
std::string temporaryPath(const std::string& path) {
  std::random_device random;
  std::string candidate;
  for (int attempt = 0; attempt < 100; ++attempt) {
    candidate = path + ".tmp" + std::to_string(random() % 1000000);
    std::error_code error;
    if (!fs::exists(candidate, error) || error) break;
  }
  return candidate;
}

void writeOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temporary = temporaryPath(path);
  std::error_code error;
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      written = !out.fail();
    }
  }
  if (written) fs::rename(temporary, path, error);
  if (!written || error) {
    fs::remove(temporary, error);
    throw Failure{"cannot write " + path};
  }
}

int run(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.help) {
    std::fputs(usageText, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("zx7 (cadenzor) " CADENZOR_VERSION);
    return 0;
  }
  const std::string& inputPath = options.paths[0];
  const std::string output = outputPath(options);
  const std::vector<std::uint8_t> input = readInput(inputPath);
  std::error_code error;
  if (!options.force && fs::exists(output, error)) {
    throw Failure{output + " already exists (use -f to overwrite it)"};
  }
  std::vector<std::uint8_t> result;
  if (options.unpack) {
    zx7::UnpackResult unpacked = zx7::decompress(input, zx7::maxInputSize);
    if (unpacked.error == zx7::UnpackError::outputTooLarge) {
      throw Failure{"cannot unpack " + inputPath + ": it unpacks to more than " +
                    std::to_string(zx7::maxInputSize >> 20) + " MiB (stopped at byte " +
                    std::to_string(unpacked.errorOffset) + ")"};
    }
    if (unpacked.error != zx7::UnpackError::none) {
      throw Failure{"cannot unpack " + inputPath + ": " + std::string(describe(unpacked.error)) +
                    " at byte " + std::to_string(unpacked.errorOffset)};
    }
    result = std::move(unpacked.bytes);
  } else {
    result = zx7::compress(input);
  }
  writeOutput(output, result);
  std::printf("%s (%zu bytes) %s into %s (%zu bytes)\n", inputPath.c_str(), input.size(),
              options.unpack ? "unpacked" : "packed", output.c_str(), result.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "zx7: %s\n", failure.message.c_str());
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "zx7: %s\n", exception.what());
  }
  return 1;
}
