#pragma once

#include "version.h"

// Fixed texts of this release, kept in one place; the number itself comes from VERSION.
namespace settings {
inline constexpr const char* titleText = "Cadenzor Quillmere 2017 v" CADENZOR_VERSION;
inline constexpr const char* versionText = "cadenzor " CADENZOR_VERSION;
inline constexpr const char* downloadPage = "https://cadenzor.example.org/download";
inline constexpr const char* userGroup = "https://groups.example.org/cadenzor-users";
}  // namespace settings
