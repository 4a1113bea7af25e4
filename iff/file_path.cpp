/*
 * Turns UTF-8 path text into filesystem paths and opens files by them. On Windows the text goes to
 * UTF-16 through the system converters, files open through _wfopen, and system error codes become
 * readable reasons. Elsewhere the path is the text's bytes as they stand, and std::fopen opens it.
 */
#include "iff/file_path.h"

#ifdef _WIN32
#include "iff/windows_api.h"
#endif

#include <cerrno>
#include <climits>
#include <cstring>

namespace tessilor {

#ifdef _WIN32

std::wstring WideFromUtf8(std::string_view utf8) {
    // The converters take an int length, so text longer than INT_MAX gives an empty result, just
    // as empty text does.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(utf8.size());
    // This first call passes no buffer and only counts UTF-16 units. MB_ERR_INVALID_CHARS makes it
    // return 0 on bad UTF-8. Because the length is explicit, no terminating NUL is counted.
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::string WindowsErrorReason(unsigned long code) {
    // Common codes reuse the errno text the C library gives on other systems; for example
    // ERROR_SHARING_VIOLATION reads as EACCES's text.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return std::strerror(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::strerror(EEXIST);
    case ERROR_TOO_MANY_OPEN_FILES:
        return std::strerror(EMFILE);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::strerror(ENAMETOOLONG);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    default:
        break;
    }
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
    // buffer, hence the address passed. LocalFree releases it below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string reason = length > 0 && buffer != nullptr ? Utf8FromWide({buffer, length}) : "";
    if (buffer != nullptr)
        ::LocalFree(buffer);
    // Trailing line breaks, spaces and periods are trimmed so the reason can sit inside a
    // sentence. An empty result falls back to the code's number.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "Windows error " + std::to_string(code) : reason;
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Utf8FromWide(path.native());
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode;
    // Each mode character is widened by value, which keeps ASCII modes such as "rb" unchanged.
    for (const char* c = mode; *c != '\0'; ++c)
        wideMode.push_back(static_cast<wchar_t>(*c));
    return ::_wfopen(path.c_str(), wideMode.c_str());
}

#else

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

#endif

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // The error_code overload does not throw; a missing path sets error, and the result is false.
    return std::filesystem::equivalent(PathFromUtf8(a), PathFromUtf8(b), error) && !error;
}

} // namespace tessilor
