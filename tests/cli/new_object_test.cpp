// tessilor-cli clone and import-thumbnail, run as a script would: the documents they print, their
// exit statuses and the files they leave.

#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"
#include "tests/support/picture_writer.h"
#include "viewers/picture_file.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

using namespace tessilor::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The archive the thumbnail imports write into: one object and its thumbnail, 30 x 20 of one blue.
ArchiveBuilder ChairWithAThumbnail() {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    builder.addListedChunk("BMP_", 7, "chair",
                           BitmapFile(30, 20,
                                      [](int, int) {
                                          return Rgb{0, 128, 255};
                                      }),
                           "chair");
    return builder;
}

// Each object's GUID under `key` ("oldGuid" or "newGuid"), when it is eight hex digits.
std::vector<std::string> All(const json& document, const std::string& key) {
    std::vector<std::string> values;
    const std::regex hex("[0-9A-F]{8}");
    for (const json& object : At(document, "/objects")) {
        const json guid = At(object, "/" + key);
        if (guid.is_string() && std::regex_match(guid.get<std::string>(), hex))
            values.push_back(guid);
    }
    return values;
}

class Folder {
  public:
    Folder() : root(MakeTempFolder()) {}
    ~Folder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

} // namespace

TEST(CloneCommandTest, PrintsEachObjectsOldAndNewGuidAndWritesTheCopy) {
    Folder folder;
    const fs::path source = folder.root / "sample.iff";
    fs::copy_file(TESSILOR_SAMPLE, source);
    const std::string copy = (folder.root / "copy.iff").string();

    const CommandRun run = Cli({"clone", source.string(), copy});
    ASSERT_EQ(run.status, 0);
    const json document = Document(run);
    EXPECT_EQ(At(document, "/path"), copy) << run.out;
    EXPECT_EQ(At(document, "/objects/0/objectName"), "Comfy Armchair");
    const std::vector<std::string> oldGuids = All(document, "oldGuid");
    const std::vector<std::string> newGuids = All(document, "newGuid");
    ASSERT_EQ(oldGuids.size(), 4u);
    EXPECT_EQ(oldGuids[0], "4F1A0080"); // as `object` prints its guid
    ASSERT_EQ(newGuids.size(), 4u);
    EXPECT_EQ(std::set<std::string>(newGuids.begin(), newGuids.end()).size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(newGuids[i], oldGuids[i]);
        EXPECT_NE(newGuids[i], "00000000");
        // The copy holds what was printed.
        const CommandRun object = Cli({"object", copy, std::to_string(i)});
        EXPECT_EQ(At(Document(object), "/guid"), newGuids[i]) << object.out;
    }
    EXPECT_EQ(ReadFile(source), ReadFile(TESSILOR_SAMPLE));
}

TEST(CloneCommandTest, ExitStatusesForAnExistingCopyAMissingSourceAndNoArchive) {
    Folder folder;
    const fs::path source = folder.root / "sample.iff";
    fs::copy_file(TESSILOR_SAMPLE, source);
    const fs::path existing = folder.root / "taken.iff";
    WriteFile(existing, Bytes{'o', 'l', 'd'});
    WriteFile(folder.root / "text.iff", Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"clone", source.string()}, 2},
        {{"clone", source.string(), existing.string()}, 2},
        {{"clone", source.string(), source.string(), "--replace"}, 2},
        {{"clone", source.string(), (folder.root / "a.iff").string(), "--unique-in"}, 2},
        {{"clone", (folder.root / "missing.iff").string(), (folder.root / "b.iff").string()}, 4},
        {{"clone", (folder.root / "text.iff").string(), (folder.root / "c.iff").string()}, 3},
        {{"clone", source.string(), (folder.root / "no folder" / "d.iff").string()}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.arguments).status, c.status) << c.arguments.back();
    }
    EXPECT_EQ(ReadFile(existing), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(source), ReadFile(TESSILOR_SAMPLE));
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder.root))
        names.insert(item.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"sample.iff", "taken.iff", "text.iff"}));

    // --replace, placed anywhere, replaces it; --unique-in may be given more than once.
    const CommandRun replaced =
        Cli({"clone", "--replace", source.string(), existing.string(), "--unique-in",
             folder.root.string(), "--unique-in", source.string()});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(ReadFile(existing).size(), ReadFile(source).size());
}

TEST(ImportThumbnailCommandTest, ReplacesTheThumbnailAndPrintsItAsThumbnailsDoes) {
    Folder folder;
    ArchiveBuilder builder = ChairWithAThumbnail();
    builder.addListedChunk("BMP_", 8, "broken", Bytes{'h', 'e', 'l', 'l', 'o'}, "broken");
    const fs::path archive = folder.root / "Chair.iff";
    WriteFile(archive, builder.build());
    const fs::path picture = folder.root / "new.bmp";
    WriteFile(picture, BitmapFile(60, 30, [](int, int) { return Rgb{255, 0, 0}; }));
    const fs::path notBitmap = folder.root / "new.png";
    WriteFile(notBitmap,
              Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    const CommandRun run = Cli({"import-thumbnail", archive.string(), "0", picture.string(),
                                "--dir", (folder.root / "out").string()});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(At(Document(run), "/name"), "chair") << run.out;
    EXPECT_EQ(At(Document(run), "/bytes"), 54 + 92 * 20);
    const Bytes written = ReadFile(folder.root / "out" / "thumbnail-0.bmp");
    EXPECT_EQ(written.size(), std::size_t{54 + 92 * 20});
    EXPECT_TRUE(fs::exists(archive.string() + ".bak"));

    const Bytes now = ReadFile(archive);
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"import-thumbnail", archive.string(), "1", picture.string(), "--no-backup"}, 5},
        {{"import-thumbnail", archive.string(), "0", notBitmap.string()}, 4}, // cut short
        {{"import-thumbnail", archive.string(), "2", picture.string()}, 2},
        {{"import-thumbnail", archive.string(), "0"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cli(c.arguments).status, c.status) << c.arguments[2] << " " << c.arguments.back();
    EXPECT_EQ(ReadFile(archive), now);
}

// --dir is checked before the archive is touched: a folder that takes no file stops the command
// with nothing written.
TEST(ImportThumbnailCommandTest, AnExportThatCannotBeWrittenStopsTheImport) {
    Folder folder;
    const Bytes original = ChairWithAThumbnail().build();
    const fs::path archive = folder.root / "Chair.iff";
    const fs::path picture = folder.root / "new.bmp";
    WriteFile(picture, BitmapFile(60, 30, [](int, int) { return Rgb{255, 0, 0}; }));

    // A folder under a regular file cannot be made, whoever runs the command.
    WriteFile(archive, original);
    CommandRun run = Cli({"import-thumbnail", archive.string(), "0", picture.string(), "--dir",
                          (archive / "out").string()});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(Has(run.err, "nothing was written")) << run.err;
    EXPECT_EQ(ReadFile(archive), original);
    EXPECT_FALSE(fs::exists(archive.string() + ".bak"));

    // A folder in the export's place takes no file: refused before the archive is touched.
    fs::create_directories(folder.root / "out" / "thumbnail-0.bmp");
    run = Cli({"import-thumbnail", archive.string(), "0", picture.string(), "--dir",
               (folder.root / "out").string()});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(Has(run.err, "not a regular file")) << run.err;
    EXPECT_EQ(ReadFile(archive), original);
    EXPECT_FALSE(fs::exists(archive.string() + ".bak"));
    EXPECT_TRUE(fs::is_empty(folder.root / "out" / "thumbnail-0.bmp"));
}

namespace {

Bytes Encoded(int width, int height, const std::function<Rgb(int, int)>& colour, bool png) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            pixels.insert(pixels.end(), {c.red, c.green, c.blue});
        }
    }
    return png ? PngFile(width, height, 3, pixels) : JpegFile(width, height, 3, pixels, 95);
}

} // namespace

// A PNG is taken as the bitmap of the same picture is, to the byte; a JPEG as nearly as its
// compression keeps the colours. A header that claims more pixels than a picture may have is
// refused before the pixels are decoded.
TEST(ImportThumbnailCommandTest, TakesPngAndJpegAsItTakesABitmapOfTheSamePicture) {
    if (!tessilor::ReadsPngAndJpeg())
        GTEST_SKIP() << "this build reads Windows bitmaps only";
    Folder folder;
    const Bytes original = ChairWithAThumbnail().build();
    const auto halves = [](int x, int) { return x < 30 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; };
    const Bytes png = Encoded(60, 30, halves, true);
    Bytes huge = png; // 5000 x 5000: the IHDR's width and height, big-endian, at 16 and 20
    huge[16] = huge[17] = huge[20] = huge[21] = 0;
    huge[18] = huge[22] = 0x13;
    huge[19] = huge[23] = 0x88;
    // The IHDR's check sum, over its type and data (bytes 12 to 29), follows at 29.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= huge[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int k = 0; k < 4; ++k)
        huge[29 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    const struct {
        const char* name;
        Bytes picture;
    } pictures[] = {{"bmp", BitmapFile(60, 30, halves)},
                    {"png", png},
                    {"jpg", Encoded(60, 30, halves, false)},
                    {"huge.png", huge}};
    std::map<std::string, Bytes> archives;
    for (const auto& picture : pictures) {
        const fs::path archive = folder.root / (std::string(picture.name) + ".iff");
        WriteFile(archive, original);
        const fs::path file = folder.root / ("picture." + std::string(picture.name));
        WriteFile(file, picture.picture);
        const CommandRun run = Cli({"import-thumbnail", archive.string(), "0", file.string(),
                                    "--no-backup", "--dir", (folder.root / picture.name).string()});
        archives[picture.name] = ReadFile(archive);
        if (std::string(picture.name) == "huge.png") {
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(Has(run.err, "more than the 16777216")) << run.err;
            EXPECT_EQ(archives[picture.name], original);
            continue;
        }
        ASSERT_EQ(run.status, 0) << picture.name << ": " << run.err;
        EXPECT_EQ(At(Document(run), "/bytes"), 54 + 92 * 20) << picture.name;
        // The thumbnail's left and right, through the bitmap written beside.
        const Bytes thumbnail = ReadFile(folder.root / picture.name / "thumbnail-0.bmp");
        const auto pixel = [&](int x, int y) { // bottom-up rows of 92 bytes, blue first
            const std::size_t at = 54 + static_cast<std::size_t>(19 - y) * 92 + 3 * x;
            return std::array<int, 3>{thumbnail[at + 2], thumbnail[at + 1], thumbnail[at]};
        };
        for (const auto& [x, red, blue] : {std::tuple{3, 255, 0}, std::tuple{26, 0, 255}}) {
            const std::array<int, 3> shown = pixel(x, 10);
            EXPECT_NEAR(shown[0], red, 24) << picture.name << " x " << x;
            EXPECT_NEAR(shown[1], 0, 24) << picture.name << " x " << x;
            EXPECT_NEAR(shown[2], blue, 24) << picture.name << " x " << x;
        }
    }
    EXPECT_EQ(archives["png"], archives["bmp"]);
    EXPECT_NE(archives["jpg"], original);
}

namespace {

Rgb RedLeftBlueRight(int x, int) {
    return x < 30 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
}

// Where the first marker `code` starts (its 0xFF), past the file's start.
std::size_t MarkerAt(const Bytes& file, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code)
            return i;
    ADD_FAILURE() << "no marker " << int{code};
    return file.size();
}

// A JPEG cut halfway through its scan's data, where a download that stopped would leave it, and
// closed with EOI: a decoder that fills what is missing would call it whole.
Bytes JpegCutInItsScanData() {
    Bytes file = Encoded(60, 30, RedLeftBlueRight, false);
    const std::size_t scan = MarkerAt(file, 0xDA);
    const std::size_t data = scan + 2 + (file[scan + 2] << 8 | file[scan + 3]);
    std::size_t cut = data + (file.size() - 2 - data) / 2;
    while (file[cut - 1] == 0xFF) // not between a 0xFF and the 0x00 that stuffs it
        ++cut;
    file.resize(cut);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// The same JPEG with one more Huffman table before its scan, of 257 codes, each of 16 bits.
Bytes JpegWithAHuffmanTableOfTooManyCodes() {
    Bytes file = Encoded(60, 30, RedLeftBlueRight, false);
    Bytes table = {0xFF, 0xC4, 0x01, 0x14, 0x13}; // 2 + 17 + 257 bytes, AC table 3
    table.insert(table.end(), 15, 0);
    table.push_back(0xFF); // 255 codes of 16 bits, and 2 of 15
    table[table.size() - 2] = 2;
    table.insert(table.end(), 257, 0x01);
    const std::size_t scan = MarkerAt(file, 0xDA);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(scan), table.begin(), table.end());
    return file;
}

// The PNG of the same picture with its first image data chunk said to be longer than the file.
Bytes PngWithAnImageDataChunkCutShort() {
    Bytes file = Encoded(60, 30, RedLeftBlueRight, true);
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    const std::size_t chunk = bytes.find("IDAT") - 4;
    file[chunk] = 0x7F; // a length of 2 GiB and more
    return file;
}

// One import of the picture tables: `picture`, written as `name`, imported into a copy of
// `archive` of its own, with its thumbnails written to the folder `out`.
struct PictureImport {
    fs::path archive;
    fs::path out;
    CommandRun run;
};
PictureImport ImportIntoACopy(const fs::path& root, const Bytes& archive, const char* name,
                              const Bytes& picture, std::vector<std::string> options = {}) {
    PictureImport import;
    import.archive = root / (std::string(name) + ".iff");
    WriteFile(import.archive, archive);
    const fs::path file = root / name;
    WriteFile(file, picture);
    import.out = root / (std::string(name) + ".out");
    std::vector<std::string> arguments = {"import-thumbnail", import.archive.string(), "0",
                                          file.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--dir", import.out.string()});
    import.run = Cli(arguments);
    return import;
}

} // namespace

// A picture cut short or damaged is refused with the reason, never filled up, and the archive is
// left as it was.
TEST(ImportThumbnailCommandTest, RefusesPicturesCutShortOrDamagedAndWritesNothing) {
    if (!tessilor::ReadsPngAndJpeg())
        GTEST_SKIP() << "this build reads Windows bitmaps only";
    Folder folder;
    const Bytes original = ChairWithAThumbnail().build();
    const struct {
        const char* name;
        Bytes picture;
        const char* reason;
    } pictures[] = {
        {"cut.jpg", JpegCutInItsScanData(),
         "cannot be decoded: the JPEG's data is cut short or damaged ("},
        {"codes.jpg", JpegWithAHuffmanTableOfTooManyCodes(),
         "cannot be decoded: the JPEG's header cannot be read ("},
        {"cut.png", PngWithAnImageDataChunkCutShort(),
         "cannot be decoded: the PNG's image data is cut short or damaged ("},
    };
    for (const auto& picture : pictures) {
        const auto [archive, out, run] =
            ImportIntoACopy(folder.root, original, picture.name, picture.picture);
        // A damaged picture is an unreadable file, as any other.
        EXPECT_EQ(run.status, 4) << picture.name << ": " << run.err;
        EXPECT_TRUE(Has(run.err, picture.reason)) << picture.name << ": " << run.err;
        EXPECT_EQ(ReadFile(archive), original) << picture.name;
        EXPECT_FALSE(fs::exists(archive.string() + ".bak")) << picture.name;
        EXPECT_FALSE(fs::exists(out)) << picture.name;
    }
}

// Progressive JPEGs and ones with restart markers (made by tests/cli/pictures/make-pictures.sh)
// are taken as a baseline one is, with their colours.
TEST(ImportThumbnailCommandTest, TakesProgressiveJpegsAndJpegsWithRestartMarkers) {
    if (!tessilor::ReadsPngAndJpeg())
        GTEST_SKIP() << "this build reads Windows bitmaps only";
    Folder folder;
    const Bytes original = ChairWithAThumbnail().build();
    const fs::path made = TESSILOR_TEST_PICTURES;
    const struct {
        const char* name;
        Bytes picture;
    } pictures[] = {
        {"baseline.jpg", Encoded(60, 30, RedLeftBlueRight, false)},
        {"progressive.jpg", ReadFile(made / "progressive.jpg")},
        {"restart-markers.jpg", ReadFile(made / "restart-markers.jpg")},
        {"progressive-restart-markers.jpg", ReadFile(made / "progressive-restart-markers.jpg")},
    };
    for (const auto& picture : pictures) {
        const auto [archive, out, run] =
            ImportIntoACopy(folder.root, original, picture.name, picture.picture, {"--no-backup"});
        ASSERT_EQ(run.status, 0) << picture.name << ": " << run.err;
        EXPECT_NE(ReadFile(archive), original) << picture.name;
        const Bytes thumbnail = ReadFile(out / "thumbnail-0.bmp");
        ASSERT_EQ(thumbnail.size(), 54u + 92 * 20) << picture.name;
        for (const auto& [x, red, blue] : {std::tuple{3, 255, 0}, std::tuple{26, 0, 255}}) {
            const std::size_t at = 54 + 9 * 92 + 3 * static_cast<std::size_t>(x); // row 10
            EXPECT_NEAR(thumbnail[at + 2], red, 24) << picture.name << " x " << x;
            EXPECT_NEAR(thumbnail[at + 1], 0, 24) << picture.name << " x " << x;
            EXPECT_NEAR(thumbnail[at], blue, 24) << picture.name << " x " << x;
        }
    }
}
