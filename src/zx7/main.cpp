// The zx7 command: the only part of zx7 that touches files. Everything it writes goes to a
// temporary file beside the target first and is renamed into place once complete, so a
// failed run never leaves a partial output behind.

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Packing takes at most maxInputSize bytes; unpacking takes every stream that packing makes.
std::vector<std::uint8_t> readInput(const std::string& path, bool unpack) {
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
  const std::size_t limit = unpack ? zx7::maxStreamSize(zx7::maxInputSize) : zx7::maxInputSize;
  if (static_cast<std::uintmax_t>(size) > limit) {
    throw Failure{path + " is larger than " +
                  (unpack ? std::to_string(limit) + " bytes, the longest stream that " +
                                std::to_string(zx7::maxInputSize >> 20) + " MiB pack into"
                          : std::to_string(zx7::maxInputSize >> 20) + " MiB")};
  }
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) throw Failure{"cannot read " + path};
  return bytes;
}

// The output being written, for the handler of a stopping signal to remove (a run killed
// outright leaves it to the next one: removeStaleTemporaries).
const char* volatile pendingTemporary = nullptr;

extern "C" void onStop(int signalNumber) {
  if (const char* path = pendingTemporary) std::remove(path);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void removeTemporaryOnStop() {
  for (int signalNumber : {SIGINT, SIGTERM}) std::signal(signalNumber, onStop);
#ifdef SIGHUP
  std::signal(SIGHUP, onStop);
#endif
}

constexpr std::string_view temporaryInfix = ".tmp";

// A temporary output of this command beside `output`: its name, ".tmp" and digits.
bool isTemporaryOf(const std::string& outputName, const std::string& name) {
  const std::string prefix = outputName + std::string(temporaryInfix);
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// What a run that was killed outright (or the machine under it) left of its temporary
// output beside `output`.
void removeStaleTemporaries(const std::string& output) {
  const fs::path target(output);
  const std::string outputName = target.filename().string();
  if (outputName.empty() || outputName == "." || outputName == "..") return;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    if (isTemporaryOf(outputName, entry->path().filename().string()) &&
        fs::is_regular_file(entry->symlink_status(ignored))) {
      fs::remove(entry->path(), ignored);
    }
  }
}

// zx7 replaces only a regular file, and that only with -f: never a device, a FIFO, a folder
// or a link. The permissions of the file it replaces, when there is one.
std::optional<fs::perms> checkOutput(const std::string& path, bool force) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error) throw Failure{"cannot write " + path};
  if (fs::is_symlink(status)) {
    throw Failure{path + " is a link, and zx7 replaces nothing but a regular file"};
  }
  if (!fs::is_regular_file(status)) {
    throw Failure{path + " is not a regular file, and zx7 replaces nothing else"};
  }
  if (!force) throw Failure{path + " already exists (use -f to overwrite it)"};
  return status.permissions();
}

// A name beside `path` where nothing stands yet, not even a dangling link.
std::string temporaryPath(const std::string& path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        path + std::string(temporaryInfix) + std::to_string(random() % 1000000);
    std::error_code error;
    if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) return candidate;
  }
  throw Failure{"cannot write " + path};
}

// Written beside `path`, with the permissions of the file it replaces, and renamed over it;
// removed again on every way out short of being killed outright.
void writeOutput(const std::string& path, const std::vector<std::uint8_t>& bytes,
                 std::optional<fs::perms> permissions) {
  const std::string temporary = temporaryPath(path);
  pendingTemporary = temporary.c_str();
  std::error_code error;
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // The old file's permissions before its bytes go in: a private output stays private.
    if (out && permissions) fs::permissions(temporary, *permissions, error);
    if (out && !error) {
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      written = !out.fail();
    }
  }
  if (written) fs::rename(temporary, path, error);
  const bool placed = written && !error;
  if (!placed) fs::remove(temporary, error);
  pendingTemporary = nullptr;
  if (!placed) throw Failure{"cannot write " + path};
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
  const std::vector<std::uint8_t> input = readInput(inputPath, options.unpack);
  // Before the work, so that a refusal comes at once; again before the output is written.
  checkOutput(output, options.force);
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
  removeTemporaryOnStop();
  removeStaleTemporaries(output);
  writeOutput(output, result, checkOutput(output, options.force));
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
