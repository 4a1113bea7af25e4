// tessilor started from a shell: help and version need no display; the file dialog's filter
// becomes Qt's name filters.

#include "app/file_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace tessilor {
namespace {

struct Outcome {
    int status;
    std::string out;
};

Outcome Tessilor(const std::string& arguments) {
    // No display at all: these must be answered before the toolkit starts.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " TESSILOR_APP " " + arguments +
        " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CommandLineTest, HelpAndVersionNeedNoDisplay) {
    const Outcome help = Tessilor("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tessilor [FILE]"), std::string::npos);
    EXPECT_NE(help.out.find("--all-editors"), std::string::npos);
    const Outcome version = Tessilor("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tessilor " TESSILOR_VERSION "\n");
}

TEST(CommandLineTest, UnknownOptionIsAUsageError) {
    const Outcome run = Tessilor("--frobnicate -platform offscreen");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("--frobnicate"), std::string::npos);
}

TEST(FileDialogTest, FilterBecomesQtNameFiltersThatShowTheSameTexts) {
    EXPECT_EQ(QtNameFilters("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*"),
              QStringList({"Kelmies Object Files (*.IFF) (*.iff)", "All Files (*.*) (*)"}));
    EXPECT_EQ(QtNameFilters("Windows Bitmap (*.Bmp)| *.bmp"),
              QStringList({"Windows Bitmap (*.Bmp) (*.bmp)"}));
}

} // namespace
} // namespace tessilor
