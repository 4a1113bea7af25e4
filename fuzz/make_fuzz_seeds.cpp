// Writes the seed corpora of the fuzz targets: small archives from the archive builder that
// reach every walk and reader, including the quirks of real archives, and the sample archive.
//
//   make_fuzz_seeds SAMPLE.iff OUTPUT_FOLDER
//
// OUTPUT_FOLDER/archive_readers/ gets the archives as they are; OUTPUT_FOLDER/object_writer/ the
// same archives behind the 16 bytes that the writer target takes its values from;
// OUTPUT_FOLDER/archive_rewrite/ the same archives behind an edit of each text table type and the
// choice of a chunk's import; OUTPUT_FOLDER/picture_file/ small pictures that import-thumbnail
// takes: a bitmap, PNG and JPEG files written by libpng and libjpeg-turbo, and a PNG whose header
// claims more pixels than a picture may have; OUTPUT_FOLDER/behaviour_readers/ the bodies of tree
// code and its tables, each behind the byte that chooses its decoder, and an archive of them all.

#include "tests/support/archive_builder.h"
#include "tests/support/behaviour_fixtures.h"
#include "tests/support/picture_writer.h"
#include "tests/support/sprite_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

using namespace tessilor::testing;

namespace {

Rgb Grey(int x, int y) {
    const auto level = static_cast<std::uint8_t>(40 * (x + y));
    return {level, level, level};
}

// Every resource type once, well formed, with small bodies.
ArchiveBuilder EveryType() {
    ArchiveBuilder b;
    b.addListedChunk("OBJD", 128, "Chair", ObjectData().price(450).catalogId(1001).room(8).type(1));
    b.addListedChunk("OBJD", 129, "Lamp",
                     ObjectData().price(80).catalogId(1002).room(0x82).skills(65));
    b.addListedChunk("CTSS", 1001, "",
                     StringTableData({{1, "Chair", "notes"}, {1, "A chair.", ""}}));
    b.addListedChunk("CTSS", 1002, "",
                     StringTableData({{1, "Lamp", ""}, {2, "Lampe", ""}, {1, "Light.", ""}}));
    b.addListedChunk("BMP_", 1001, "thumb", BitmapFile(2, 2, Grey), "thumb");
    b.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Sit", ""}, {1, "Relax", "x"}}, {3}),
                     "Menu");
    b.addListedChunk(
        "BHAV", 4096, "init",
        BehaviourData(2, 0x0500, 0x0001, {{2, 0, 0xFD, 0xFE, 0, 0, 1, 0, 0x0A}, {1, 1}}), "init");
    b.addListedChunk("DGRP", 100, "draw", DrawGroupData(1, {{1, -1, -32768, 32767, 0, 0, 0, 0}}),
                     "draw");
    b.addListedChunk("TTAs", 128, "",
                     PieMenuData({{1, "Watch/News", "news"}, {1, "Sit", " blank"}, {2, "x", ""}}));
    b.addListedChunk("PALT", 1, "", PaletteData({{1, 2, 3}, {250, 251, 252}}));
    return b;
}

using Seed = std::pair<const char*, std::function<Bytes()>>;

const Seed kSeeds[] = {
    {"every_type", [] { return EveryType().build(); }},
    {"every_type_without_a_map", [] { return WithoutMap(EveryType().build()); }},
    {"named_ttas_and_bitmap_name_cut",
     [] {
         ArchiveBuilder b;
         const auto ttas = b.addChunk("TTAs", 7, "", PieMenuData({{1, "A/B/C", "n"}}, 0xA3));
         const auto bmp = b.addChunk("BMP_", 9, "", BitmapFile(1, 1, Grey));
         b.listType("TTAs", {{ttas, 7, "ab", true}, {ttas, 8, "", true}});
         b.listType("BMP_", {{bmp, 9,
                              std::string("A\x10"
                                          "B",
                                          3),
                              true},
                             {bmp, 10, "", false}});
         return b.build();
     }},
    {"objects_short_long_label_elsewhere",
     [] {
         ArchiveBuilder b;
         const auto chunk =
             b.addChunk("OBJD", 1, std::string(64, 'L'), ObjectData(150).bytes(0, {'a', 0}));
         const auto other = b.addChunk("BHAV", 2, "not an object", BehaviourData(0, 0, 0, {}));
         const auto sized = b.addChunk("OBJD", 3, "sized short", ObjectData(), 76 + 100);
         b.listType("OBJD", {{chunk, 1, "", true},
                             {other, 2, "", true},
                             {sized, 3, "", false},
                             {0x7FFFFFF0, 4, "", true}});
         return b.build();
     }},
    {"counts_above_255_and_repeated_codes",
     [] {
         ArchiveBuilder b;
         const auto object = b.addChunk("OBJD", 1, "Chair", ObjectData());
         b.listType("OBJD", {{object, 1, "", true}}, 300);
         b.appendMapBytes(
             TypeRecordBytes("OBJD", {{object, 2, "again", true}, {object, 3, "", false}}));
         b.appendMapBytes({'S', 'S', 'T', 'C', 0xFF, 0, 0, 0});
         return b.build();
     }},
    {"texts_running_into_the_next_chunk",
     [] {
         ArchiveBuilder b;
         b.addListedChunk("CTSS", 5, "", StringTableData({{1, "Only", "one"}}));
         b.addListedChunk("STR#", 6, "", StringTableData({{1, "", "x"}, {1, "tail", ""}}), "s");
         b.addListedChunk("TTAs", 7, "", StringTableData({{1, "no end", "marker"}}));
         b.addRawBytes({1, 'n', 'e', 'x', 't', 0, 0});
         return b.build();
     }},
    {"counts_with_the_top_bit_set",
     [] {
         ArchiveBuilder b;
         b.addListedChunk("BHAV", 1, "huge", BehaviourData(0x7FFF, 0, 0, {{1, 2, 3}}), "huge");
         b.addListedChunk("BHAV", 2, "negative", BehaviourData(-1, 0, 0, {}), "negative");
         b.addListedChunk("DGRP", 3, "huge", DrawGroupData(0x7FFF, {{1, 2, 3, 4, 5, 6, 7, 8}}),
                          "huge");
         b.addListedChunk("DGRP", 4, "negative", DrawGroupData(-32768, {}), "negative");
         b.addListedChunk("PALT", 5, "", Bytes(20, 7));
         return b.build();
     }},
    {"menu_text_of_slashes",
     [] {
         // Split at every slash, the tree of this text would hold some 16 million characters.
         ArchiveBuilder b;
         b.addListedChunk("TTAs", 1, "",
                          PieMenuData({{1, std::string(4000, '/'), ""}, {1, "Sit", ""}}));
         return b.build();
     }},
    {"long_names_past_the_window",
     [] {
         // Names that begin where the map search left a large window and run on past it, in an
         // archive of some 200 KB: the walk reads on, and the window moves, before each name
         // ends. The second phase of a fuzz run lets inputs grow to this size.
         ArchiveBuilder b;
         const auto object = b.addChunk("OBJD", 1, "Chair", ObjectData().price(450));
         b.addRawBytes(Bytes(100000 - 100000 % 256 + 256 - 64 - 96 - (64 + 76 + 220) % 256, 0x55));
         Bytes record = TypeRecordBytes("OBJD", {{object, 1, "", true}});
         for (const char* type : {"STR#", "BMP_"}) {
             const Bytes entries = TypeRecordBytes(
                 type, {{object, 2, std::string(70000, 'n'), true}, {object, 3, "after", true}});
             record.insert(record.end(), entries.begin(), entries.end());
         }
         b.setRawMapRecords(record);
         b.setMapSizeField(0xFFFF);
         return b.build();
     }},
    {"map_cut_inside_an_entry",
     [] {
         Bytes bytes = EveryType().build();
         bytes.resize(bytes.size() - 5);
         return bytes;
     }},
};

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void WriteSeed(const std::filesystem::path& folder, const std::string& name, const Bytes& archive) {
    Write(folder / "archive_readers" / name, archive);
    Bytes withValues = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F,
                        0x08, 0x00, 0xAB, 0xCD, 0x41, 0x00, 0x80, 0x00};
    withValues.insert(withValues.end(), archive.begin(), archive.end());
    Write(folder / "object_writer" / name, withValues);
    // Table type, index, US English entry, value or comment, text length; the chunk whose data is
    // imported and the data's length plus one (0: its own data again).
    const std::pair<const char*, Bytes> edits[] = {
        {"_name", {0, 0, 0, 0, 6, 0, 0, 0, 'T', 'h', 'r', 'o', 'n', 'e'}},
        {"_strings", {1, 0, 1, 1, 9, 2, 33, 0, 'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'}},
        {"_menu", {2, 0, 0, 0, 11, 0, 0, 0, 'W', 'a', 't', 'c', 'h', '/', 'F', 'i', 'l', 'm', 's'}},
    };
    for (const auto& [suffix, edit] : edits) {
        Bytes withEdit = edit;
        withEdit.insert(withEdit.end(), archive.begin(), archive.end());
        Write(folder / "archive_rewrite" / (name + suffix), withEdit);
    }
}

// A width x height picture of `channels` channels, as PNG or JPEG.
Bytes PictureFile(bool png, int width, int height, int channels) {
    Bytes pixels(static_cast<std::size_t>(width * height * channels));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(37 * i);
    Bytes file = png ? tessilor::testing::PngFile(width, height, channels, pixels)
                     : tessilor::testing::JpegFile(width, height, channels, pixels, 90);
    if (file.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: a picture could not be written\n");
        std::exit(1);
    }
    return file;
}

// The sprite readers' target takes a reader's number (0 SPR2, 1 SPR#, 2 PALT, 3 DGRP) and a body.
void WriteSpriteSeeds(const std::filesystem::path& folder) {
    using namespace tessilor::testing::sprite_fixtures;
    const std::pair<const char*, std::pair<std::uint8_t, const Body*>> seeds[] = {
        {"spr2_1000", {0, &kSpr2Version1000}},
        {"spr2_1001", {0, &kSpr2Version1001}},
        {"sprhash_le", {1, &kSprHashLittleEndian}},
        {"sprhash_be", {1, &kSprHashBigEndian}},
        {"palette", {2, &kPalette}},
        {"dgrp_20004", {3, &kDrawGroup20004}},
        {"dgrp_20000", {3, &kDrawGroup20000}},
    };
    for (const auto& [name, seed] : seeds) {
        Bytes input{seed.first};
        input.insert(input.end(), seed.second->begin(), seed.second->end());
        Write(folder / name, input);
    }
}

void WritePictureSeeds(const std::filesystem::path& folder) {
    Write(folder / "bitmap", BitmapFile(2, 2, Grey));
    Write(folder / "png_grey", PictureFile(true, 1, 1, 1));
    Write(folder / "png_rgba", PictureFile(true, 3, 2, 4));
    Write(folder / "jpeg_grey", PictureFile(false, 1, 1, 1));
    Write(folder / "jpeg_rgb", PictureFile(false, 9, 3, 3));
    // The header's width and height (big-endian, after the signature and the IHDR length and
    // name) say 8192 x 8192: refused before any pixel is decoded.
    Bytes huge = PictureFile(true, 2, 2, 3);
    for (std::size_t at : {16u, 20u}) {
        huge[at + 2] = 0x20;
        huge[at + 3] = 0x00;
    }
    Write(folder / "png_too_many_pixels", huge);
}

// The behaviour readers' seeds: each known body behind the byte that chooses its decoder, and an
// archive of all of them behind the byte that takes the rest as an archive.
void WriteBehaviourSeeds(const std::filesystem::path& folder) {
    const std::vector<BodyFixture> fixtures = AllBodyFixtures();
    const std::string_view decoders[] = {"BHAV", "BCON", "TRCN", "OBJf", "TTAB",
                                         "TTAs", "SLOT", "FWAV", "TPRP"};
    ArchiveBuilder archive;
    for (const BodyFixture& fixture : fixtures) {
        for (std::size_t choice = 0; choice < std::size(decoders); ++choice) {
            if (decoders[choice] != fixture.type)
                continue;
            Bytes seed = {static_cast<std::uint8_t>(choice)};
            seed.insert(seed.end(), fixture.bytes.begin(), fixture.bytes.end());
            Write(folder / std::string(fixture.type), seed);
        }
        archive.addListedChunk(fixture.type, 4096, "fixture", fixture.bytes);
    }
    Bytes seed = {9};
    const Bytes built = archive.build();
    seed.insert(seed.end(), built.begin(), built.end());
    Write(folder / "archive", seed);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_fuzz_seeds SAMPLE.iff OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    for (const char* target : {"archive_readers", "object_writer", "archive_rewrite",
                               "picture_file", "sprite_readers", "behaviour_readers"})
        std::filesystem::create_directories(folder / target);
    for (const auto& [name, build] : kSeeds)
        WriteSeed(folder, name, build());
    WriteSeed(folder, "sample", ReadFile(argv[1]));
    WritePictureSeeds(folder / "picture_file");
    WriteSpriteSeeds(folder / "sprite_readers");
    WriteBehaviourSeeds(folder / "behaviour_readers");
    return 0;
}
