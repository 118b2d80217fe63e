// Makes every working folder the Spectrum tests load, before they start. A folder that
// cannot be made fails only the tests of its tape, which say why.
#include <iostream>

#include "example_folders.h"

int main() {
  std::cerr << spectrum::makeExampleFolders();
  return 0;
}
