// Writes the bundled sample archive: four objects with prices, rooms, types, scores and GUIDs,
// their catalog descriptions and thumbnails, and a few string tables, behaviours, draw groups,
// pie-menu tables and palettes with the quirks that real archives have.
//
//   generate_sample OUTPUT.iff

#include "tests/support/archive_builder.h"

#include <cstdio>
#include <cstring>

using namespace tessilor::testing;

namespace {

Rgb Armchair(int x, int y) {
    const bool seat = y > 22 && y < 32 && x > 6 && x < 42;
    const bool back = y > 6 && y <= 22 && x > 10 && x < 38;
    const bool arms = y > 14 && y < 32 && ((x > 4 && x < 11) || (x > 37 && x < 44));
    const bool legs = y >= 32 && y < 38 && (x == 9 || x == 10 || x == 38 || x == 39);
    if (seat || back || arms)
        return {static_cast<std::uint8_t>(150 + y), 60, 40};
    if (legs)
        return {60, 35, 20};
    return {235, 235, 220};
}

Rgb Counter(int x, int y) {
    if (y > 10 && y < 15 && x > 2 && x < 46)
        return {200, 200, 210}; // worktop
    if (y >= 15 && y < 36 && x > 4 && x < 44)
        return (x - 4) % 13 == 0 ? Rgb{90, 70, 50} : Rgb{170, 130, 90};
    return {225, 240, 245};
}

Rgb Lamp(int x, int y) {
    const int dx = x - 24;
    if (y > 6 && y < 18 && dx * 3 > -(y + 6) && dx * 3 < y + 6)
        return {250, 220, 90}; // shade
    if (y >= 18 && y < 34 && (x == 24 || x == 25))
        return {80, 80, 80};
    if (y >= 34 && y < 37 && x > 16 && x < 33)
        return {60, 60, 60};
    return {30, 40, 70};
}

std::array<std::uint8_t, 12> Op(std::initializer_list<std::uint8_t> bytes) {
    std::array<std::uint8_t, 12> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

Bytes Palette(int seed) {
    std::vector<Rgb> colors;
    for (int k = 0; k < 256; ++k) {
        const int column = k / 16;
        const int row = k % 16;
        colors.push_back(
            {static_cast<std::uint8_t>(column * 17),
             static_cast<std::uint8_t>((row * 17 + seed * 60) % 256),
             static_cast<std::uint8_t>((255 - column * 8 - row * 8 + seed * 90) % 256)});
    }
    return PaletteData(colors);
}

struct SampleObject {
    const char* label;
    std::uint16_t id;
    std::int16_t catalogId;
    std::int16_t price, salePrice, initialDepreciation, dailyDepreciation, selfDepreciating, limit;
    std::uint16_t room, type;
    std::array<std::int16_t, 7> scores;
    std::int16_t skills;
    std::array<std::uint8_t, 12> guid;
};

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "Usage: generate_sample OUTPUT.iff\n"
                                   "Writes the sample archive, four objects with thumbnails and "
                                   "descriptions, to OUTPUT.iff.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Any other option is a mistake, never the name of an archive to write.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const SampleObject objects[] = {
        {"Comfy Armchair",
         128,
         1001,
         450,
         400,
         60,
         3,
         1,
         120,
         8,
         1,
         {0, 6, 0, 0, 2, 1, 3},
         0,
         {0x4F, 0x1A, 0x00, 0x80, 0, 0, 0, 0, 0x4F, 0x1A, 0x00, 0x81}},
        {"Kitchen Counter",
         129,
         1002,
         700,
         650,
         90,
         5,
         0,
         200,
         1,
         2,
         {0, 0, 0, 0, 0, 0, 2},
         1,
         {0x4F, 0x1A, 0x00, 0x82, 0xAB, 0xCD, 0x12, 0x34, 0, 0, 0, 0}},
        // Sold for the bedroom and the study at once: two room bits.
        {"Desk Lamp",
         130,
         1003,
         80,
         70,
         12,
         1,
         2,
         20,
         2 | 128,
         128,
         {0, 0, 0, 0, 0, 1, 4},
         4 | 64,
         {0x4F, 0x1A, 0x00, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}},
        // No description and no thumbnail.
        {"Old Radio",
         131,
         1004,
         120,
         100,
         20,
         2,
         1,
         30,
         8,
         8,
         {0, 0, 0, 0, 0, 4, 1},
         32,
         {0x4F, 0x1A, 0x00, 0x84, 0, 0, 0, 0, 0, 0, 0, 0}},
    };

    ArchiveBuilder builder;
    for (const SampleObject& o : objects) {
        ObjectData data;
        data.price(o.price).word(68, o.salePrice).word(70, o.initialDepreciation);
        data.word(72, o.dailyDepreciation).word(74, o.selfDepreciating).word(76, o.limit);
        data.room(o.room).type(o.type).catalogId(o.catalogId).skills(o.skills);
        for (std::size_t i = 0; i < 7; ++i)
            data.word(164 + 2 * i, o.scores[i]);
        data.bytes(28, {o.guid[0], o.guid[1], o.guid[2], o.guid[3]});
        data.bytes(140, {o.guid[4], o.guid[5], o.guid[6], o.guid[7]});
        data.bytes(182, {o.guid[8], o.guid[9], o.guid[10], o.guid[11]});
        builder.addListedChunk("OBJD", o.id, o.label, data);
    }

    builder.addListedChunk("CTSS", 1001, "Armchair catalog",
                           StringTableData({{1, "Comfy Armchair", ""},
                                            {1,
                                             "Sink into this well-worn armchair after a long day. "
                                             "Comfort guaranteed, or at least likely.",
                                             ""}}));
    builder.addListedChunk("CTSS", 1002, "Counter catalog",
                           StringTableData({{1, "Kitchen Counter", "old model"},
                                            {1,
                                             "A sturdy counter with room for chopping, "
                                             "stacking and the occasional elbow.",
                                             ""}}));
    builder.addListedChunk("CTSS", 1003, "Lamp catalog",
                           StringTableData({{1, "Desk Lamp", "ships with bulb"},
                                            {2, "Schreibtischlampe", ""},
                                            {1,
                                             "Bright enough to study by, dim enough to nap under. "
                                             "Costs \xA3"
                                             "80 in the old shop.",
                                             ""}}));

    builder.addListedChunk("BMP_", 1001, "Armchair thumb", BitmapFile(48, 40, Armchair),
                           "Armchair thumb");
    builder.addListedChunk("BMP_", 1002, "Counter thumb", BitmapFile(48, 40, Counter),
                           "Counter thumb");
    builder.addListedChunk("BMP_", 1003, "Lamp thumb", BitmapFile(48, 40, Lamp), "Lamp thumb");

    builder.addListedChunk(
        "STR#", 128, "Menu",
        StringTableData(
            {{1, "Sit", ""}, {1, "Relax", "pie menu"}, {2, "Entspannen", ""}, {1, "Move", ""}},
            {3}),
        "Menu");
    builder.addListedChunk("STR#", 129, "Prices \xA3",
                           StringTableData({{1, "Cheap", ""}, {1, "Dear", ""}}, {0xA3}),
                           "Prices \xA3");

    builder.addListedChunk(
        "BHAV", 4096, "init",
        BehaviourData(3, 0x0500, 0x0001,
                      {Op({0x02, 0x00, 0xFD, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x0A}),
                       Op({0x01, 0x01, 0xFE, 0xFD, 0x08, 0x00, 0x00, 0x00, 0x02}),
                       Op({0x1C, 0x00, 0xFD, 0xFD, 0x00, 0x00, 0x00, 0x00})}),
        "init");
    builder.addListedChunk("BHAV", 4097, "main",
                           BehaviourData(2, 0x0300, 0x0002,
                                         {Op({0x00, 0x01, 0xFE, 0xFD, 0x04, 0x00}),
                                          Op({0x27, 0x00, 0xFD, 0xFE, 0x00, 0x00, 0x10})}),
                           "main");

    builder.addListedChunk(
        "DGRP", 100, "armchair draw",
        DrawGroupData(2, {{1, -1, -32768, 32767, 0, 0, 0, 0}, {4, 2, 0, 100, -5, 7, 0, 1}}),
        "armchair draw");
    builder.addListedChunk("DGRP", 101, "lamp draw",
                           DrawGroupData(1, {{3, 0, 12, -12, 0, 0, 1, 2}}), "lamp draw");

    builder.addListedChunk("TTAs", 128, "Armchair menu",
                           PieMenuData({{1, "Sit", "sit down"},
                                        {1, "Watch/News", "current affairs"},
                                        {1, "Watch/Sports", "the match"},
                                        {1, "Watch/Cartoons", " starts with a blank"},
                                        {1, "A/B/C", "two slashes"},
                                        {1, "Walk To/", ""},
                                        {2, "Sitzen", "german"}}));
    builder.addListedChunk("TTAs", 129, "Lamp menu",
                           PieMenuData({{1, "Turn On", "light"}, {1, "Turn Off", "dark"}}, 0xA3));

    builder.addListedChunk("PALT", 1, "", Palette(0));
    builder.addListedChunk("PALT", 2, "", Palette(1));

    const Bytes archive = builder.build();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
