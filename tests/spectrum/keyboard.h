#pragma once

// The test machine's keyboard is the built-in Spectrum's.
#include "spectrum/key_matrix.h"

namespace spectrum {
using zx::Key;
using zx::Keyboard;
namespace keys = zx::keys;
}  // namespace spectrum
