// Makes every working folder the Spectrum tests load, before they start.
#include <iostream>

#include "example_folders.h"

int main() {
  const std::string problems = spectrum::makeExampleFolders();
  if (problems.empty()) return 0;
  std::cerr << problems;
  return 1;
}
