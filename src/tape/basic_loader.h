#pragma once

#include <string>

#include "driver/build_state.h"

void readLoaderStatements(BuildState& state);

// Appends one BASIC line to basicBuffer; returns the new basicLength.
int appendBasicLine(BuildState& state, int lineNumber, const std::string& text);

// Builds the loader program and saves it as the PROGRAM tape "TEVCode.tap".
void buildLoader(BuildState& state);
