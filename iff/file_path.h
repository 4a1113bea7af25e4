#pragma once
// Paths in the archive core are UTF-8 text on every system. On Linux that is the file name's
// bytes as they stand; on Windows, whose narrow calls read text in the ANSI code page (where
// "C:\Users\José\" or a Greek folder name cannot be written), every file is opened through its
// UTF-16 name, converted here.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessilor {

// The path named by UTF-8 text, and the UTF-8 text of a path.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// Whether two paths name one file, through links or other hard links; false when either is
// missing.
bool SameFile(const std::string& a, const std::string& b);

// std::fopen for a path whose name need not fit the ANSI code page.
std::FILE* OpenStream(const std::filesystem::path& path, const char* mode);

#ifdef _WIN32
// UTF-16 and UTF-8. A text that is not valid UTF-8 converts to an empty name (which names no
// file); a lone surrogate in a UTF-16 name becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The reason for a Windows error code in the words the C library uses on every system ("No such
// file or directory"), or the system's own text for the rarer ones.
std::string WindowsErrorReason(unsigned long code);
#endif

} // namespace tessilor
