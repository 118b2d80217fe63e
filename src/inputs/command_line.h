#pragma once

#include <string>
#include <vector>

// Splits a whole Windows-style command line into parameters: cut at spaces (runs of them
// count as one); a double quote opens a stretch in which spaces do not cut; every double
// quote is removed; a backslash is an ordinary character. The first element is the
// program's own name.
std::vector<std::string> splitCommandLine(const std::string& commandLine);
