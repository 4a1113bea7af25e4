// tessilor started from a shell: help and version need no display; the file dialog's filter
// becomes Qt's name filters.

#include "app/file_dialog.h"
#include "tests/support/archive_builder.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Timed or scripted, a start that cannot show what it was given ends with the reason on standard
// error and the status tessilor-cli gives (4 cannot be read, 3 not an archive it can scan),
// instead of waiting on a message box that nobody answers until the time limit (124).
TEST(CommandLineTest, AStartThatCannotShowWhatItWasGivenEndsWithTheReason) {
    const std::filesystem::path folder = testing::MakeTempFolder();
    const std::string missing = (folder / "missing.iff").string();
    const std::string notArchive = (folder / "not.iff").string();
    testing::WriteFile(notArchive, testing::Bytes{'n', 'o', 't'});
    testing::ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", testing::ObjectData());
    testing::Bytes whole = builder.build();
    // Cut before the map its header names.
    const std::size_t mapAt = static_cast<std::size_t>(whole[60]) << 24 |
                              static_cast<std::size_t>(whole[61]) << 16 |
                              static_cast<std::size_t>(whole[62]) << 8 | whole[63];
    whole.resize(mapAt - 10);
    const std::string cut = (folder / "cut.iff").string();
    testing::WriteFile(cut, whole);
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"a missing archive", "--quit-when-shown " + missing, 4, "Cannot open " + missing},
        {"a file that is no archive", "--quit-when-shown " + notArchive, 3,
         notArchive + ": Not a Valid IFF"},
        {"an archive cut short", "--quit-when-shown " + cut, 3,
         cut + ": The archive is cut short at byte "},
        {"a missing folder", "--folder " + missing, 4, missing + " does not exist."},
        {"a file as the folder", "--folder " + notArchive, 4, notArchive + " is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = Started("-platform offscreen " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find("tessilor: " + c.said), std::string::npos) << run.out;
    }
    std::filesystem::remove_all(folder);
}

TEST(FileDialogTest, FilterBecomesQtNameFiltersThatShowTheSameTexts) {
    EXPECT_EQ(QtNameFilters("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*"),
              QStringList({"Kelmies Object Files (*.IFF) (*.iff)", "All Files (*.*) (*)"}));
    EXPECT_EQ(QtNameFilters("Windows Bitmap (*.Bmp)| *.bmp"),
              QStringList({"Windows Bitmap (*.Bmp) (*.bmp)"}));
}

} // namespace
} // namespace tessilor
