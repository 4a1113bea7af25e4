// Two writing tessilor-cli runs at the same time on one archive: two `set` runs on different
// fields, and rewrites (set-strings, set-menu) against each other and against `set`. Neither may
// put back what the other wrote. A run refused because the archive changed since it read it
// (exit status 6, nothing written) is run again, as a script would; every run must end with its
// change written.

#include "tests/support/archive_builder.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/string_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include "tests/support/run_command.h"

#include <thread>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;

namespace {

constexpr std::size_t kData = 64 + 76; // data offset 0 of the object
constexpr int kChanged = 6;

#ifdef TESSILOR_SANITIZED_BUILD
constexpr int kRewriteRounds = 30;
#else
constexpr int kRewriteRounds = 120;
#endif

// One writing command on entry 0 of its table: `set`, `set-strings` or `set-menu`.
struct Write {
    std::string command;
    std::string assignment;
};

#ifdef _WIN32

// `tessilor-cli COMMAND FILE 0 ASSIGNMENT`, run again while it is refused for a change made in
// the meantime; its last exit status.
int RunUntilNotRefused(const std::string& command, const std::string& path,
                       const std::string& assignment) {
    int status = kChanged;
    for (int attempt = 0; attempt < 500 && status == kChanged; ++attempt)
        status = RunProgram(TESSILOR_CLI, {command, path, "0", assignment}).status;
    return status;
}

// Runs the two commands at once, each in a process of its own; both exit statuses.
std::pair<int, int> RunBothAtOnce(const std::string& path, const Write& first,
                                  const Write& second) {
    int statuses[2] = {-1, -1};
    std::thread other(
        [&] { statuses[1] = RunUntilNotRefused(second.command, path, second.assignment); });
    statuses[0] = RunUntilNotRefused(first.command, path, first.assignment);
    other.join();
    return {statuses[0], statuses[1]};
}

#else

int ExitStatus(pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// `tessilor-cli COMMAND FILE 0 ASSIGNMENT`, run again while it is refused for a change made in
// the meantime; its last exit status.
int RunUntilNotRefused(const std::string& command, const std::string& path,
                       const std::string& assignment) {
    int status = kChanged;
    for (int attempt = 0; attempt < 500 && status == kChanged; ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl(TESSILOR_CLI, "tessilor-cli", command.c_str(), path.c_str(), "0",
                    assignment.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        status = ExitStatus(child);
    }
    return status;
}

// Runs the two commands at once, each in a process of its own; both exit statuses.
std::pair<int, int> RunBothAtOnce(const std::string& path, const Write& first,
                                  const Write& second) {
    pid_t children[2];
    const Write* writes[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        if (children[i] == 0)
            ::_exit(RunUntilNotRefused(writes[i]->command, path, writes[i]->assignment));
    }
    return {ExitStatus(children[0]), ExitStatus(children[1])};
}

#endif

std::int16_t WordAt(const Bytes& bytes, std::size_t dataOffset) {
    return static_cast<std::int16_t>(bytes[kData + dataOffset] | bytes[kData + dataOffset + 1]
                                                                     << 8);
}

// The archive shows the write's value where the write put it, read by the readers that show it.
bool Holds(const std::string& path, const Write& write, const std::string& value) {
    ChunkCatalog catalog;
    if (auto outcome = ScanArchive(path, catalog);
        !outcome || outcome.value() != ScanOutcome::Scanned)
        return false;
    if (write.command == "set")
        return WordAt(ReadFile(path), 36) == std::stoi(value);
    const int entry = write.assignment[0] - '0';
    if (write.command == "set-strings") {
        auto table = ReadStringTable(path, catalog, 0);
        return table && static_cast<int>(table->strings.size()) > entry &&
               table->strings[static_cast<std::size_t>(entry)] == value;
    }
    auto menu = ReadPieMenuStrings(path, catalog, 0);
    return menu && static_cast<int>(menu->entries.size()) > entry &&
           menu->entries[static_cast<std::size_t>(entry)].text == value;
}

} // namespace

TEST(ConcurrentSetTest, TwoWritersAtOnceLoseNoUpdate) {
    struct Case {
        const char* name;
        const char* otherField;
        std::size_t otherOffset;
        int rounds;
    };
    const Case cases[] = {
        {"price and salePrice, one group", "salePrice", 68, 100},
        {"price and hungerScore, two groups", "hungerScore", 164, 50},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.addListedChunk("OBJD", 1, "Chair", ObjectData().price(1).word(68, 1).word(164, 1));
        TempArchive archive(builder.build());
        for (int round = 2; round < 2 + c.rounds; ++round) {
            const std::string value = std::to_string(round);
            const auto [priceStatus, otherStatus] =
                RunBothAtOnce(archive.path(), {"set", "price=" + value},
                              {"set", std::string(c.otherField) + "=" + value});
            ASSERT_EQ(priceStatus, 0) << c.name << ", round " << round;
            ASSERT_EQ(otherStatus, 0) << c.name << ", round " << round;
            const Bytes after = archive.contents();
            ASSERT_EQ(WordAt(after, 36), round)
                << c.name << ": the price was lost in round " << round;
            ASSERT_EQ(WordAt(after, c.otherOffset), round)
                << c.name << ": " << c.otherField << " was lost in round " << round;
        }
    }
}

// Rewrites replace the whole archive: without one lock over every writer's check and rename, the
// second rename throws the first one's change away.
TEST(ConcurrentSetTest, TwoRewritesOrARewriteAndAPatchAtOnceLoseNoUpdate) {
    struct Case {
        const char* name;
        Write first; // the value stands at the end, after "="
        Write second;
        int rounds;
    };
    const Case cases[] = {
        {"set-strings and set-menu", {"set-strings", "0="}, {"set-menu", "0="}, kRewriteRounds},
        {"two entries of one table", {"set-strings", "0="}, {"set-strings", "1="}, kRewriteRounds},
        {"set and set-strings", {"set", "price="}, {"set-strings", "0="}, kRewriteRounds},
    };
    // Large enough that a rewrite takes a while: a big chunk between the tables.
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().price(1));
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "a", ""}, {1, "b", ""}}, {3}));
    builder.addListedChunk("BHAV", 4096, "Big", Bytes(1u << 20, 0x42), "Big");
    builder.addListedChunk("TTAs", 200, "Pie", PieMenuData({{1, "Sit", ""}}));
    for (const Case& c : cases) {
        TempArchive archive(builder.build());
        for (int round = 2; round < 2 + c.rounds; ++round) {
            const std::string value = std::to_string(round);
            const auto [firstStatus, secondStatus] =
                RunBothAtOnce(archive.path(), {c.first.command, c.first.assignment + value},
                              {c.second.command, c.second.assignment + value});
            ASSERT_EQ(firstStatus, 0) << c.name << ", round " << round;
            ASSERT_EQ(secondStatus, 0) << c.name << ", round " << round;
            for (const Write* write : {&c.first, &c.second}) {
                const std::string text = write->command + " " + write->assignment + value;
                ASSERT_TRUE(Holds(archive.path(), *write, value))
                    << c.name << ": " << text << " was lost in round " << round;
            }
        }
    }
}
