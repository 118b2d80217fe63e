#include "test_modules.h"

#include "example_songs.h"
#include "pt3_module.h"

namespace pt3gen {

std::vector<GeneratedModule> testModules() {
  std::vector<GeneratedModule> modules;
  return modules;
}

}  // namespace pt3gen
