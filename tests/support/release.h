#pragma once

// The release the tests expect, from VERSION at the top of the source tree: the first line
// of every report, include file and loader, and what --version answers.

#include <string>

#include "version.h"

inline const std::string releaseVersion = CADENZOR_VERSION;
inline const std::string titleLine = "Cadenzor Quillmere 2017 v" + releaseVersion;
