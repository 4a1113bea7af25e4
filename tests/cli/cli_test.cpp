// tessilor-cli run as a script would run it: exit statuses, documents and the bytes on disk.

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

using namespace tessilor::testing;

namespace {

struct CliRun {
    int status;
    std::string out;
};

// Runs tessilor-cli with the arguments (each quoted for the shell); standard error is dropped.
CliRun Cli(const std::vector<std::string>& arguments) {
    std::string command = TESSILOR_CLI;
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(CliTest, ListsTheSampleObjectsAsTheMainWindowShowsThem) {
    const CliRun run = Cli({"objects", TESSILOR_SAMPLE});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "\"row\": \"Comfy Armchair  128\""));
    EXPECT_TRUE(Has(run.out, "\"roomName\": \"Bedroom, Study\""));
    EXPECT_TRUE(Has(run.out, "\"catalogName\": \"No Description\""));
    EXPECT_TRUE(Has(run.out, "\"thumbnailPosition\": null"));
}

TEST(CliTest, ExitStatusesTellUsageOutcomeAndFileErrorsApart) {
    TempArchive notArchive(Bytes{'n', 'o', 'p', 'e'});
    ArchiveBuilder noMap;
    noMap.setMapType("RSMP");
    TempArchive withoutMap(noMap.build());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* inOutput;
    };
    const Case cases[] = {
        {{"frobnicate"}, 2, ""},
        {{"object", TESSILOR_SAMPLE, "4"}, 2, ""},
        {{"object", TESSILOR_SAMPLE, "x"}, 2, ""},
        {{"set", TESSILOR_SAMPLE, "0", "colour=3"}, 2, ""},
        {{"objects", notArchive.path()}, 3, "\"outcome\": \"NotAnArchive\""},
        {{"objects", withoutMap.path()}, 3, "\"outcome\": \"NoResourceMap\""},
        {{"scan", notArchive.path()}, 0, "\"message\": \"Not a Valid IFF\""},
        {{"objects", "/nonexistent/archive.iff"}, 4, ""},
        {{"description", "/nonexistent/archive.iff", "-1"}, 0, "TIP: Check for Thumbnails."},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_TRUE(Has(run.out, c.inOutput)) << run.out;
    }
}

TEST(CliTest, SetWritesTheNamedFieldsAndKeepsTheRestOfTheGroup) {
    TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    const Bytes before = archive.contents();
    const CliRun run = Cli({"set", archive.path(), "1", "price=-1", "funScore=7", "guid2=abcd", "roomFlags=33"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "\"price\": -1"));
    EXPECT_TRUE(Has(run.out, "\"salePrice\": 650")); // the rest of the Value group is kept
    EXPECT_TRUE(Has(run.out, "\"funScore\": 7"));
    EXPECT_TRUE(Has(run.out, "\"ABCD\""));
    EXPECT_TRUE(Has(run.out, "\"roomName\": \"Kitchen, Dining Room\""));
    const Bytes after = archive.contents();
    ASSERT_EQ(after.size(), before.size());
}

TEST(CliTest, AFailedSetWritesNothing) {
    // The object's record is too short for the GUID words at the end, but holds the price.
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Short", ObjectData(100));
    TempArchive archive(builder.build());
    const Bytes before = archive.contents();
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"set", archive.path(), "0", "price=5", "guid5=0000"},
             {"set", archive.path(), "0", "price=5", "skillFlags=40000"},
             {"set", archive.path(), "0", "price=5", "guid1=12345"},
         }) {
        const CliRun run = Cli(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(archive.contents(), before);
    }
}

TEST(CliTest, MalformedArchivesGiveADocumentOrAnErrorNeverACrash) {
    const Bytes sample = ReadFile(TESSILOR_SAMPLE);
    for (std::size_t length = 0; length < sample.size(); length += 97) {
        TempArchive cut(Bytes(sample.begin(), sample.begin() + static_cast<long>(length)));
        for (const char* command : {"scan", "objects"}) {
            const CliRun run = Cli({command, cut.path()});
            EXPECT_TRUE(run.status == 0 || run.status == 3 || run.status == 4) << command << length;
        }
    }
}
