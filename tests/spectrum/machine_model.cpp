#include "machine_model.h"

#include <string>
#include <utility>

#include "spectrum/model.h"

namespace spectrum {

// The harness's models are the library's, in the same order; only the names differ, since
// the tests are called by them.
static_assert(static_cast<int>(Model::zx48) == static_cast<int>(zx::Model::zx48));
static_assert(static_cast<int>(Model::zx128) == static_cast<int>(zx::Model::zx128));
static_assert(static_cast<int>(Model::plus2) == static_cast<int>(zx::Model::plus2));
static_assert(static_cast<int>(Model::plus2a) == static_cast<int>(zx::Model::plus2a));

namespace {

ModelFacts fromLibrary(Model model, std::string testName) {
  const zx::ModelFacts& f = zx::facts(static_cast<zx::Model>(model));
  return {std::move(testName), f.frameTstates, f.interruptLength, f.roms,
          f.basic48Rom,        f.hasPort7ffd,  f.hasPort1ffd,     f.hasMenu};
}

}  // namespace

const ModelFacts& facts(Model model) {
  static const ModelFacts named[] = {
      fromLibrary(Model::zx48, "Zx48"), fromLibrary(Model::zx128, "Zx128"),
      fromLibrary(Model::plus2, "Plus2"), fromLibrary(Model::plus2a, "Plus2A")};
  return named[static_cast<int>(model)];
}

}  // namespace spectrum
