/*
 * Builds the whole test set by letting each recipe group append to one list, so call order sets
 * module order.
 */
#include "test_modules.h"

#include "test_module_recipes.h"

namespace pt3gen {

std::vector<GeneratedModule> testModules() {
  std::vector<GeneratedModule> modules;
  addTableModules(modules);
  addSlideModules(modules);
  addEnvelopeAndNoiseModules(modules);
  addSampleModules(modules);
  addStructureModules(modules);
  addRandomModules(modules);
  return modules;
}

}  // namespace pt3gen
