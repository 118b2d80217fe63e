// The groups of test modules, each appended to the set by testModules().
#pragma once

#include <vector>

#include "test_modules.h"

namespace pt3gen {

void addTableModules(std::vector<GeneratedModule>& out);
void addSlideModules(std::vector<GeneratedModule>& out);
void addEnvelopeAndNoiseModules(std::vector<GeneratedModule>& out);
void addSampleModules(std::vector<GeneratedModule>& out);
void addStructureModules(std::vector<GeneratedModule>& out);
void addRandomModules(std::vector<GeneratedModule>& out);

}  // namespace pt3gen
