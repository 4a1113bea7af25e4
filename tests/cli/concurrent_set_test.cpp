// Two tessilor-cli set runs at the same time on one archive, on different fields of one group
// and of different groups: neither may put back a value the other wrote. A run refused because
// the archive changed since it read it (exit status 6, nothing written) is run again, as a
// script would; every run must end with its value written.

#include "tests/support/archive_builder.h"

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

using namespace tessilor::testing;

namespace {

constexpr std::size_t kData = 64 + 76; // data offset 0 of the object
constexpr int kChanged = 6;

#ifdef _WIN32

// `tessilor-cli set FILE 0 ASSIGNMENT`, run again while it is refused for a change made in the
// meantime; its last exit status.
int SetUntilNotRefused(const std::string& path, const std::string& assignment) {
    int status = kChanged;
    for (int attempt = 0; attempt < 500 && status == kChanged; ++attempt)
        status = RunProgram(TESSILOR_CLI, {"set", path, "0", assignment}).status;
    return status;
}

// Runs the two assignments at once, each in a process of its own; both exit statuses.
std::pair<int, int> SetBothAtOnce(const std::string& path, const std::string& first,
                                  const std::string& second) {
    int statuses[2] = {-1, -1};
    std::thread other([&] { statuses[1] = SetUntilNotRefused(path, second); });
    statuses[0] = SetUntilNotRefused(path, first);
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

// `tessilor-cli set FILE 0 ASSIGNMENT`, run again while it is refused for a change made in the
// meantime; its last exit status.
int SetUntilNotRefused(const std::string& path, const std::string& assignment) {
    int status = kChanged;
    for (int attempt = 0; attempt < 500 && status == kChanged; ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl(TESSILOR_CLI, "tessilor-cli", "set", path.c_str(), "0", assignment.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        status = ExitStatus(child);
    }
    return status;
}

// Runs the two assignments at once, each in a process of its own; both exit statuses.
std::pair<int, int> SetBothAtOnce(const std::string& path, const std::string& first,
                                  const std::string& second) {
    pid_t children[2];
    const std::string* assignments[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        if (children[i] == 0)
            ::_exit(SetUntilNotRefused(path, *assignments[i]));
    }
    return {ExitStatus(children[0]), ExitStatus(children[1])};
}

#endif

std::int16_t WordAt(const Bytes& bytes, std::size_t dataOffset) {
    return static_cast<std::int16_t>(bytes[kData + dataOffset] | bytes[kData + dataOffset + 1]
                                                                     << 8);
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
            const auto [priceStatus, otherStatus] = SetBothAtOnce(
                archive.path(), "price=" + value, std::string(c.otherField) + "=" + value);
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
