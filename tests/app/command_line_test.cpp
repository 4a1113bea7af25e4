// tessilor started from a shell: help and version need no display; the file dialog's filter
// becomes Qt's name filters.

#include "app/file_dialog.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessilor {
namespace {

using testing::CommandRun;
using Outcome = CommandRun;

#ifdef _WIN32
// The program started with the arguments, split at blanks; standard error follows standard
// output, with Windows' line ends read as "\n". (Windows starts its toolkit without a display to
// reach.)
CommandRun Started(const std::string& arguments) {
    std::vector<std::string> split;
    for (std::size_t at = 0; at < arguments.size();) {
        const std::size_t end = std::min(arguments.find(' ', at), arguments.size());
        if (end > at)
            split.push_back(arguments.substr(at, end - at));
        at = end + 1;
    }
    CommandRun run = testing::RunProgram(TESSILOR_APP, split);
    run.out += run.err;
    std::erase(run.out, '\r');
    return run;
}

Outcome Tessilor(const std::string& arguments) {
    return Started(arguments);
}
#else
using testing::RunCommand;

CommandRun Started(const std::string& arguments) {
    return RunCommand(std::string("timeout 120 ") + TESSILOR_APP + " " + arguments + " 2>&1");
}

Outcome Tessilor(const std::string& arguments) {
    // No display at all: these must be answered before the toolkit starts.
    return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " TESSILOR_APP " " +
                      arguments + " 2>&1");
}
#endif

TEST(CommandLineTest, HelpAndVersionNeedNoDisplay) {
    const Outcome help = Tessilor("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tessilor [FILE]"), std::string::npos);
    EXPECT_NE(help.out.find("--all-editors"), std::string::npos);
    EXPECT_NE(help.out.find("--quit-when-shown"), std::string::npos);
    const Outcome version = Tessilor("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tessilor " TESSILOR_VERSION "\n");
}

TEST(CommandLineTest, UnknownOptionIsAUsageError) {
    const Outcome run = Tessilor("--frobnicate -platform offscreen");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("--frobnicate"), std::string::npos);
}

TEST(CommandLineTest, QuitWhenShownEndsOnceTheListIsShown) {
    // Without the option the window would stay open until the time limit ends it (status 124).
    for (const char* file : {"", " " TESSILOR_SAMPLE}) {
        const CommandRun run = Started(std::string("-platform offscreen --quit-when-shown") + file);
        EXPECT_EQ(run.status, 0) << file << "\n" << run.out;
    }
}

TEST(FileDialogTest, FilterBecomesQtNameFiltersThatShowTheSameTexts) {
    EXPECT_EQ(QtNameFilters("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*"),
              QStringList({"Kelmies Object Files (*.IFF) (*.iff)", "All Files (*.*) (*)"}));
    EXPECT_EQ(QtNameFilters("Windows Bitmap (*.Bmp)| *.bmp"),
              QStringList({"Windows Bitmap (*.Bmp) (*.bmp)"}));
}

} // namespace
} // namespace tessilor
