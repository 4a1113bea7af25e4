// ArchiveFile keeps one window of the file and changes how much it reads with the way it is
// walked; whatever the order of the reads, every answer must be the file's bytes or nothing.

#include "iff/archive_file.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// What the file holds, answered from memory.
struct Model {
    const Bytes& bytes;

    std::optional<std::uint64_t> find(std::uint64_t offset, std::uint8_t byte,
                                      std::uint64_t within) const {
        for (std::uint64_t at = offset; at < bytes.size() && at - offset < within; ++at) {
            if (bytes[at] == byte)
                return at;
        }
        return std::nullopt;
    }
    // The first byte equal to either end within `within` bytes, and the bytes before it (or
    // before the end of the file or the limit) up to the text limit.
    std::optional<std::uint64_t> copyText(std::uint64_t offset, std::uint8_t first,
                                          std::uint8_t second, std::uint64_t within,
                                          std::string& text) const {
        text.clear();
        for (std::uint64_t at = offset; at < bytes.size() && at - offset < within; ++at) {
            if (bytes[at] == first || bytes[at] == second)
                return at;
            if (text.size() < ArchiveFile::kTextLimit)
                text.push_back(static_cast<char>(bytes[at]));
        }
        return std::nullopt;
    }
    std::string text(std::uint64_t offset) const {
        std::string text;
        for (std::uint64_t at = offset;
             at < bytes.size() && bytes[at] != 0 && text.size() < ArchiveFile::kTextLimit; ++at)
            text.push_back(static_cast<char>(bytes[at]));
        return text;
    }
};

} // namespace

TEST(ArchiveWindowTest, AnyMixOfReadsAnswersWithTheFilesBytes) {
    // Few NULs, so that texts and searches run long and across windows.
    std::mt19937 random(11);
    Bytes bytes(300000);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random() % 5000 == 0 ? 0 : 1 + random() % 255);
    TempArchive archive(bytes);
    auto opened = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(opened.ok());
    ArchiveFile& file = opened.value();
    const Model model{bytes};

    std::uint64_t at = 0;
    for (int step = 0; step < 4000; ++step) {
        // Mostly walks forward from the last place, sometimes jumps, sometimes runs off the end.
        switch (random() % 4) {
        case 0:
            at = random() % (bytes.size() + 10);
            break;
        case 1:
            at = bytes.size() - std::min<std::uint64_t>(bytes.size(), random() % 70000);
            break;
        default:
            at += random() % 3000;
            break;
        }
        at = std::min<std::uint64_t>(at, bytes.size() + 5);
        const auto inFile = [&](std::uint64_t n) {
            return at <= bytes.size() && n <= bytes.size() - at;
        };
        switch (random() % 6) {
        case 0:
            ASSERT_EQ(file.byteAt(at), at < bytes.size() ? std::optional(bytes[at]) : std::nullopt)
                << at;
            break;
        case 1: {
            const std::size_t n = random() % 3 == 0 ? random() % 150000 : random() % 100;
            Bytes out(n);
            ASSERT_EQ(file.read(at, n, out.data()), inFile(n)) << at << " " << n;
            if (inFile(n)) {
                ASSERT_TRUE(
                    std::equal(out.begin(), out.end(), bytes.begin() + static_cast<long>(at)))
                    << at;
            }
            break;
        }
        case 2: {
            const std::size_t n = random() % (ArchiveFile::kLargestView + 2);
            const bool expected = inFile(n) && n <= ArchiveFile::kLargestView;
            const bool same = file.inspect(at, n, [&](std::span<const std::uint8_t> view) {
                return view.size() == (expected ? n : 0) &&
                       std::equal(view.begin(), view.end(), bytes.begin() + static_cast<long>(at));
            });
            ASSERT_TRUE(same) << at << " " << n;
            break;
        }
        case 3: {
            const auto byte = static_cast<std::uint8_t>(random() % 256);
            const std::uint64_t within = random() % 2 ? UINT64_MAX : random() % 100000;
            ASSERT_EQ(file.find(at, byte, within), model.find(at, byte, within)) << at;
            break;
        }
        case 4:
            ASSERT_EQ(file.textUntilNul(at), model.text(at)) << at;
            break;
        case 5: {
            // Names end at a NUL or at a 0x10 byte; texts are kept up to the text limit.
            const auto first = static_cast<std::uint8_t>(random() % 2 ? 0 : random() % 256);
            const auto second = static_cast<std::uint8_t>(random() % 2 ? first : random() % 256);
            const std::uint64_t within = random() % 2 ? UINT64_MAX : random() % 100000;
            std::string expected;
            const auto end = model.copyText(at, first, second, within, expected);
            std::string text = "left over";
            ASSERT_EQ(file.copyText(at, {first, second}, &text, within), end) << at;
            ASSERT_TRUE(text == expected) << at;
            ASSERT_EQ(file.copyText(at, {first, second}, nullptr, within), end) << at;
            break;
        }
        }
    }
}

TEST(ArchiveWindowTest, AReadWhileTheWindowIsInspectedEndsTheProgram) {
    // Whoever looks at the window must not read on: the read could move the window away from
    // under the bytes being looked at.
    TempArchive archive(Bytes(200000, 7));
    auto opened = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(opened.ok());
    ArchiveFile& file = opened.value();
    EXPECT_DEATH(file.inspect(0, 1000,
                              [&](std::span<const std::uint8_t>) {
                                  return file.byteAt(150000).value_or(0);
                              }),
                 "");
    // Reads from the bytes already in the window move nothing and are allowed.
    EXPECT_EQ(file.inspect(0, 1000,
                           [&](std::span<const std::uint8_t> view) {
                               return view.size() + file.byteAt(10).value_or(0);
                           }),
              1007u);
}

TEST(ArchiveWindowTest, PipesDevicesAndFoldersAreNoArchivesAndOpeningThemDoesNotWait) {
    TempArchive archive(Bytes{});
    std::vector<std::string> paths{archive.folder().string()};
#ifdef _WIN32
    // Windows opens its device names anywhere, whatever the folder or the extension: as empty
    // files they would pass for empty archives, and "CON" would wait for the keyboard.
    for (const char* device : {"NUL", "CON", "nul.iff", "\\\\.\\NUL"})
        paths.push_back(device);
    paths.push_back((archive.folder() / "nul.iff").string());
#else
    const auto pipe = archive.folder() / "pipe.iff";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    paths.push_back(pipe.string());
    paths.push_back("/dev/null");
#endif
    for (const std::string& path : paths) {
        for (const bool patching : {false, true}) {
            const auto opened =
                patching ? ArchiveFile::OpenForPatching(path) : ArchiveFile::Open(path);
            ASSERT_FALSE(opened.ok()) << path;
            EXPECT_FALSE(opened.failure().reason.empty()) << path;
        }
    }
}

#ifdef __linux__
// A pipe is refused before it is opened: an open would release a program waiting to write into
// it, whose next write then fails.
TEST(ArchiveWindowTest, APipeIsRefusedWithoutBeingOpened) {
    TempArchive archive(Bytes{});
    const auto pipe = archive.folder() / "pipe.iff";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
    EXPECT_FALSE(ArchiveFile::Open(pipe.string()).ok());
    EXPECT_FALSE(ArchiveFile::OpenForPatching(pipe.string()).ok());
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the pipe was opened";
    ::close(watch);
}
#endif
