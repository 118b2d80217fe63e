#pragma once

// UTF-8 (the program's own text) to and from UTF-16 (the Windows calls' text). Kept out of
// the shared headers: only the Windows implementation files include it.

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// Bytes in the code page `codePage` (CP_ACP for tool output) as UTF-8.
std::string codePageToUtf8(std::string_view bytes, unsigned codePage);

}  // namespace platform::win32
