#pragma once

// Fixed texts of this release, kept in one place.
namespace settings {
inline constexpr const char* titleText = "Cadenzor Quillmere 2017 v1.8";
inline constexpr const char* downloadPage = "https://cadenzor.example.org/download";
inline constexpr const char* userGroup = "https://groups.example.org/cadenzor-users";
}  // namespace settings
