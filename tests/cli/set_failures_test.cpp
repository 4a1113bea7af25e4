// tessilor-cli set on archives it must not write: the exit status says the file could not be
// written, standard error holds one sentence that says why, and the file keeps every byte.

#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tessilor::testing;

namespace {

// Runs `tessilor-cli set` on the archive; as root, which may write to a read-only file, it runs
// as the unprivileged user "nobody" when asked to.
CommandRun Set(const TempArchive& archive, const std::string& assignment, bool withoutRoot) {
    const std::vector<std::string> arguments{"set", archive.path(), "0", assignment};
#ifndef _WIN32
    if (withoutRoot)
        return RunProgramWithoutRoot(TESSILOR_CLI, arguments);
#else
    (void)withoutRoot;
#endif
    return RunProgram(TESSILOR_CLI, arguments);
}

Bytes ObjectAt(std::uint32_t offset, const char* type = "OBJD",
               const ObjectData& data = ObjectData()) {
    ArchiveBuilder builder;
    builder.addChunk(type, 1, "Chair", data);
    builder.listType("OBJD", {{offset, 1, "", true}});
    return builder.build();
}

} // namespace

TEST(CliSetFailuresTest, AWriteItMustNotMakeIsRefusedInOneSentence) {
    struct Case {
        const char* name;
        Bytes archive;
        std::string assignment;
        bool readOnly;
        const char* inSentence;
    };
    const Case cases[] = {
        {"offset at another chunk type", ObjectAt(64, "BHAV"), "price=5", false,
         "does not hold an OBJD chunk"},
        {"offset past the end of the file", ObjectAt(0x7FFFFF00), "price=5", false,
         "does not hold an OBJD chunk"},
        {"record shorter than the words", ObjectAt(64, "OBJD", ObjectData(150)), "hungerScore=5",
         false, "too short"},
        {"read-only archive", ObjectAt(64), "price=5", true, "is read-only"},
    };
#ifndef _WIN32
    if (::getuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP()
            << "running as root without setpriv: a read-only file cannot be refused to root";
#endif
    for (const Case& c : cases) {
        TempArchive archive(c.archive);
        if (c.readOnly)
            std::filesystem::permissions(archive.path(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
        const CommandRun run = Set(archive, c.assignment, c.readOnly);
        EXPECT_EQ(run.status, 4) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        // One sentence: a single line that ends in a full stop and says what failed.
        EXPECT_NE(run.err.find(c.inSentence), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(archive.path()), std::string::npos) << c.name << ": " << run.err;
        ASSERT_GE(run.err.size(), 2u) << c.name;
        EXPECT_EQ(run.err.substr(run.err.size() - 2), ".\n") << c.name;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name;
        EXPECT_EQ(archive.contents(), c.archive) << c.name;
    }
}

TEST(CliSetFailuresTest, AnEmptyIndexIsNamedAsNoIndex) {
    TempArchive archive(ObjectAt(64));
    for (const char* command : {"set", "object"}) {
        std::vector<std::string> arguments{command, archive.path(), ""};
        if (command[0] == 's')
            arguments.push_back("price=5");
        const CommandRun run = RunProgram(TESSILOR_CLI, arguments);
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.out, "") << command;
        const std::string usage =
            command[0] == 's' ? "set FILE INDEX NAME=VALUE..." : "object FILE INDEX";
        EXPECT_EQ(run.err, "tessilor-cli: No index was given: the OBJD table has 1 entry (usage: "
                           "tessilor-cli " +
                               usage + ").\n")
            << command;
    }
    EXPECT_EQ(archive.contents(), ObjectAt(64));
}

// An index or a value with a '+' is the number; what is no number is told as such, and a number
// past the table names no entry, in words that fit a table of one entry.
TEST(CliSetFailuresTest, IndexesAndValuesSayWhatIsWrongWithThem) {
    TempArchive archive(ObjectAt(64));
    struct Case {
        std::vector<std::string> arguments; // after FILE
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"object", "+0"}, 0, ""},
        {{"set", "+0", "price=+5"}, 0, ""},
        {{"object", "1"}, 2, "The index 1 names no entry of the OBJD table, which has 1 entry"},
        {{"object", "+1"}, 2, "The index +1 names no entry of the OBJD table, which has 1 entry"},
        {{"object", "x0"},
         2,
         "The index x0 is not a number: the OBJD table has 1 entry, numbered from 0"},
        {{"object", "+-0"},
         2,
         "The index +-0 is not a number: the OBJD table has 1 entry, numbered from 0"},
        {{"set", "0", "selfDepreciating=maybe"},
         2,
         "selfDepreciating takes true, false or a decimal integer from -32768 to 32767, not "
         "\"maybe\""},
        {{"set", "0", "price=abc"},
         2,
         "price takes a decimal integer from -32768 to 32767, not \"abc\""},
    };
    // Each usage error ends with its command's usage line.
    const auto usage = [](const std::string& command) -> std::string {
        return command == "set" ? " (usage: tessilor-cli set FILE INDEX NAME=VALUE...).\n"
                                : " (usage: tessilor-cli object FILE INDEX).\n";
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, archive.path());
        const CommandRun run = RunProgram(TESSILOR_CLI, arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[1] << ": " << run.err;
        EXPECT_EQ(run.err, c.err.empty() ? "" : "tessilor-cli: " + c.err + usage(c.arguments[0]))
            << c.arguments[1];
    }
    const CommandRun object = RunProgram(TESSILOR_CLI, {"object", archive.path(), "0"});
    EXPECT_EQ(At(Document(object), "/price"), 5) << object.out;
}
