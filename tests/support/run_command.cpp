/*
 * Starts a program with exact arguments and captures its exit status, standard output and standard
 * error, with one build for Windows and one for other systems. On Windows, it quotes one command
 * line, points the child's standard handles at two temporary capture files and the null device,
 * waits for the child, and reads the files back. Elsewhere, it runs a shell line through popen:
 * standard output comes from the pipe, and standard error goes to a temporary file that is read
 * after the shell ends. Both builds report a status of -1 when the program did not end with a
 * normal exit code.
 */
#include "tests/support/run_command.h"

#include "iff/file_path.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include "iff/windows_api.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tessilor::testing {

#ifdef _WIN32

namespace {

// One argument quoted so that the program's start-up code reads it back as it stands.
std::wstring Quoted(const std::wstring& argument) {
    // Arguments that are non-empty and contain no blank or quote pass unchanged; an empty argument
    // is still quoted so that it counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes are doubled so that the closing quote is still read as a quote.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A file the child writes into and this process reads back; gone when closed.
HANDLE CaptureFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        ::GetTempFileNameW(folder, L"run", 0, name) == 0)
        return INVALID_HANDLE_VALUE;
    // The handle is inheritable so the child can write to it as its standard output or error; the
    // share flags let both processes use the file at once.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadBack(HANDLE file) {
    std::string text;
    // The file pointer sits where the child's writes ended, so reading starts again from the
    // beginning.
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return text;
    std::array<char, 4096> buffer;
    DWORD got = 0;
    while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0)
        text.append(buffer.data(), got);
    return text;
}

} // namespace

CommandRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder) {
    // Made absolute here: a name such as "/build/tessilor-cli.exe" is taken on the drive of the
    // working folder, which the program may not share.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathFromUtf8(program), ignored);
    std::wstring line = Quoted(absolute.empty() ? WideFromUtf8(program) : absolute.native());
    for (const std::string& argument : arguments)
        line += L" " + Quoted(WideFromUtf8(argument));

    const std::wstring folder = WideFromUtf8(workingFolder);
    const HANDLE out = CaptureFile();
    const HANDLE err = CaptureFile();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Standard input is the null device, so a program that reads input sees end of file at once
    // instead of waiting.
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
    // The status stays -1 unless an exit code below 256 is read back.
    CommandRun run{-1, {}};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // An exception that ends the program leaves a code far above any exit status.
        const bool exited = ::GetExitCodeProcess(process.hProcess, &code) != 0;
        if (exited && code < 256)
            run.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        run.out = ReadBack(out);
        run.err = ReadBack(err);
        if (run.status < 0) // said, so that a failed test shows how the program ended
            run.err += "[the program ended with code " + std::to_string(code) + "]";
    } else {
        run.err = "[the program could not be started: Windows error " +
                  std::to_string(::GetLastError()) + "]";
    }
    // These handles are closed on every path; the capture files are deleted when their handles
    // close.
    for (const HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    return run;
}

#else

CommandRun RunCommand(const std::string& commandLine) {
    std::FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return {-1, {}};
    std::string out;
    std::array<char, 4096> buffer;
    // Reading until end of file keeps the child from blocking on a full pipe before pclose waits
    // for it.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A normal exit gives its status; a death by signal gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

namespace {

// Single quotes keep everything inside literal. An embedded quote closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    // The program name goes in unquoted; only the arguments are quoted.
    std::string line = program;
    for (const std::string& argument : arguments)
        line += " " + ShellQuoted(argument);
    return line;
}

CommandRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder) {
    // The process id and a shared atomic counter give each run its own error file, even when
    // several test processes or threads run at once.
    static std::atomic<int> counter{0};
    const std::filesystem::path errPath =
        std::filesystem::temp_directory_path() /
        ("tessilor-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".err");
    // The cd runs in the same shell as the program, so the folder change affects only this run.
    const std::string into =
        workingFolder.empty() ? "" : "cd " + ShellQuoted(workingFolder) + " && ";
    CommandRun run =
        RunCommand(into + CommandLine(program, arguments) + " 2>" + ShellQuoted(errPath.string()));
    // The file is read after the shell has exited, so it is complete; it is removed whether or not
    // reading worked.
    std::ifstream in(errPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ignored;
    std::filesystem::remove(errPath, ignored);
    return run;
}

#endif

#ifndef _WIN32
CommandRun RunProgramWithoutRoot(const std::string& program,
                                 const std::vector<std::string>& arguments) {
    // Only root switches users; any other user runs the program directly.
    if (::getuid() != 0)
        return RunProgram(program, arguments);
    // setpriv starts the program as user and group 65534 with supplementary groups cleared, and
    // the original arguments follow unchanged.
    std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", program};
    asNobody.insert(asNobody.end(), arguments.begin(), arguments.end());
    return RunProgram("setpriv", asNobody);
}
#endif

} // namespace tessilor::testing
