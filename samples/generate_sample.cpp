// Writes the bundled sample archive: four objects with prices, rooms, types, scores and GUIDs,
// their catalog descriptions and thumbnails, and a few string tables, behaviours, draw groups,
// pie-menu tables and palettes with the quirks that real archives have; and tree code with its
// tables: trees of common primitives, an entry-point table, labelled constants, interactions with
// their motive advertisements, slots and a sound event; and each object as the game draws it, its
// sprite for four directions at three zooms with its palette, and the draw group that its record
// names.
//
//   generate_sample OUTPUT.iff

#include "samples/sample_sprites.h"
#include "tests/support/archive_builder.h"
#include "viewers/sprite_drawing.h"

#include <cstdio>
#include <cstring>
#include <string_view>

using namespace tessilor::testing;
using tessilor::sample::Ramp;
using tessilor::sample::Solid;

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

// --- Tree code and its tables -----------------------------------------------------------------

// A 0x8002 tree: version, count, tree type 0, arguments, locals, byte 7 and the tree version 0.
Bytes Tree(std::uint8_t arguments, std::uint8_t locals,
           const std::vector<std::array<std::uint8_t, 12>>& instructions) {
    Bytes out;
    PutLe16(out, 0x8002);
    PutLe16(out, static_cast<std::uint16_t>(instructions.size()));
    out.insert(out.end(), {0, arguments, locals, 0});
    PutLe32(out, 0);
    for (const auto& instruction : instructions)
        out.insert(out.end(), instruction.begin(), instruction.end());
    return out;
}

// A table that starts with a reserved word, its version, its reversed type code and a count.
Bytes TableHeader(std::uint32_t version, std::string_view magic, std::uint32_t count) {
    Bytes out;
    PutLe32(out, 0);
    PutLe32(out, version);
    PutText(out, magic);
    PutLe32(out, count);
    return out;
}

// The armchair sits: wait the ticks its constant says, animate, gain comfort, then ask the check
// tree; the check passes while temp 0 is below 100. The lamp clicks and lights.
void AddTrees(ArchiveBuilder& builder) {
    builder.addListedChunk(
        "BHAV", 4098, "Armchair sit",
        Tree(1, 1,
             {// temps[0] := tuning constant[1] (the sit ticks)
              Op({0x02, 0x00, 0x01, 0xFD, 0x00, 0x00, 0x01, 0x00, 0x00, 0x05, 0x08, 0x1A}),
              // Animate person: animation 34, event number in local 0, one event expected.
              Op({0x2C, 0x00, 0x02, 0xFD, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}),
              // Sleep for the ticks in parameter 0.
              Op({0x00, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
              // my motives[comfort] += tuning constant[0]
              Op({0x02, 0x00, 0x04, 0xFD, 0x06, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0E, 0x1A}),
              // The check tree, with no arguments.
              Op({0x03, 0x10, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})}),
        "Armchair sit");
    builder.addListedChunk(
        "BHAV", 4099, "Armchair check",
        Tree(0, 0,
             {// temps[0] < 100
              Op({0x02, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x64, 0x00, 0x00, 0x01, 0x08, 0x07})}),
        "Armchair check");
    builder.addListedChunk(
        "BHAV", 4100, "Lamp switch",
        Tree(0, 0,
             {// Play sound event 4096 (the click).
              Op({0x17, 0x00, 0x01, 0xFD, 0x00, 0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00}),
              // my object data[1] := 1
              Op({0x02, 0x00, 0xFE, 0xFD, 0x01, 0x00, 0x01, 0x00, 0x00, 0x05, 0x03, 0x07})}),
        "Lamp switch");
    // The sit tree's parameter and local, as pascal strings (version 5).
    Bytes labels = TableHeader(5, "PRPT", 1);
    PutLe32(labels, 1);
    for (std::string_view name : {"ticks", "event"}) {
        labels.push_back(static_cast<std::uint8_t>(name.size()));
        PutText(labels, name);
    }
    labels.push_back(0); // the parameter's flag byte
    PutLe32(labels, 0);
    PutLe32(labels, 0);
    builder.addListedChunk("TPRP", 4098, "Armchair sit", labels);
    builder.addListedChunk("FWAV", 4096, "lamp click",
                           {'l', 'a', 'm', 'p', '_', 'c', 'l', 'i', 'c', 'k', 0});
}

// The armchair's entry points: init and main, and sitting through the check and sit trees.
void AddFunctionTable(ArchiveBuilder& builder) {
    constexpr std::uint32_t kEntries = 30;
    Bytes table = TableHeader(0, "fJBO", kEntries);
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::uint16_t guard = i == 26 ? 4099 : 0;
        const std::uint16_t action = i == 0 ? 4096 : i == 1 ? 4097 : i == 26 ? 4098 : 0;
        PutLe16(table, guard);
        PutLe16(table, action);
    }
    builder.addListedChunk("OBJf", 128, "Comfy Armchair", table);
}

// The armchair's tuning: comfort gained per sit, ticks of a sit and the most comfort, labelled.
void AddConstants(ArchiveBuilder& builder) {
    const std::int16_t values[] = {10, 30, 100};
    Bytes constants = {3, 0};
    for (const std::int16_t value : values)
        PutLe16(constants, static_cast<std::uint16_t>(value));
    builder.addListedChunk("BCON", 4096, "Armchair tuning", constants);

    struct Label {
        std::string_view label, comment;
        std::uint8_t enforced;
        std::int16_t minimum, maximum;
    };
    const Label labels[] = {{"Comfort gain", "per sit", 1, 0, 50},
                            {"Sit ticks", "", 0, 1, 600},
                            {"Max comfort", "", 1, 0, 100}};
    Bytes trcn = TableHeader(2, "NCRT", 3);
    for (const Label& label : labels) {
        PutLe32(trcn, 1); // used
        PutLe32(trcn, 0);
        for (std::string_view text : {label.label, label.comment}) {
            trcn.push_back(static_cast<std::uint8_t>(text.size()));
            PutText(trcn, text);
        }
        trcn.push_back(label.enforced);
        PutLe16(trcn, static_cast<std::uint16_t>(label.minimum));
        PutLe16(trcn, static_cast<std::uint16_t>(label.maximum));
    }
    builder.addListedChunk("TRCN", 4096, "Armchair tuning", trcn);
}

struct SampleInteraction {
    std::uint16_t action, guard;
    std::uint32_t flags, textIndex;
    // Advertised motives: number, minimum, value.
    std::vector<std::array<std::int16_t, 3>> advertisements;
};

// A version 8 interaction table with the 16 motives of the game.
Bytes InteractionTable(const std::vector<SampleInteraction>& interactions) {
    Bytes out;
    PutLe16(out, static_cast<std::uint16_t>(interactions.size()));
    PutLe16(out, 8);
    for (const SampleInteraction& interaction : interactions) {
        PutLe16(out, interaction.action);
        PutLe16(out, interaction.guard);
        PutLe32(out, 16);
        PutLe32(out, interaction.flags);
        PutLe32(out, interaction.textIndex);
        PutLe32(out, 0); // attenuation: the value below
        PutLe32(out, 0); // 0.0
        PutLe32(out, 50);
        PutLe32(out, 0xFFFFFFFF); // not joinable
        for (std::int16_t motive = 0; motive < 16; ++motive) {
            std::array<std::int16_t, 3> ad{motive, 0, 0};
            for (const auto& advertised : interaction.advertisements)
                if (advertised[0] == motive)
                    ad = advertised;
            PutLe16(out, static_cast<std::uint16_t>(ad[1]));
            PutLe16(out, static_cast<std::uint16_t>(ad[2]));
            PutLe16(out, 0);
        }
    }
    return out;
}

// The armchair's "Sit" and "Watch/News" and the lamp's "Turn On", for the menus' texts (TTAs of
// the same IDs).
void AddInteractions(ArchiveBuilder& builder) {
    builder.addListedChunk("TTAB", 128, "Armchair menu",
                           InteractionTable({{4098, 4099, 1, 0, {{6, 0, 30}}},
                                             {4097, 0, 1 | 8, 1, {{15, 5, 20}, {6, 0, 5}}}}));
    builder.addListedChunk("TTAB", 129, "Lamp menu", InteractionTable({{4100, 0, 0, 0, {}}}));
}

// The armchair's seat (containment, sitting) and the spot in front of it (routing).
void AddSlots(ArchiveBuilder& builder) {
    Bytes slots = TableHeader(4, "TOLS", 2);
    const auto slot = [&](std::uint16_t type, std::uint32_t y, std::int32_t standing,
                          std::int32_t sitting, std::int32_t flags) {
        PutLe16(slots, type);
        PutLe32(slots, 0); // x 0.0
        PutLe32(slots, y); // y, as the bits of a float
        PutLe32(slots, 0); // z 0.0
        PutLe32(slots, static_cast<std::uint32_t>(standing));
        PutLe32(slots, static_cast<std::uint32_t>(sitting));
        PutLe32(slots, 0);
        PutLe32(slots, static_cast<std::uint32_t>(flags));
        PutLe32(slots, 0xFFFFFFFF); // no snap target
    };
    slot(3, 0, 0, 1, 0x10);          // the seat, facing south
    slot(0, 0xBF800000, 1, 0, 0x11); // one tile in front (-1.0), north or south
    builder.addListedChunk("SLOT", 128, "Armchair slots", slots);
}

// --- The objects as the game draws them ---------------------------------------------------------

constexpr std::uint16_t kSpritePalette = 3;

// The objects are drawn smaller than life: the near zoom's frames make most of the sample's bytes,
// and every test that reads the sample at every length reads them.
std::vector<Solid> Scaled(std::vector<Solid> solids, float scale) {
    for (Solid& solid : solids)
        for (float* coordinate : {&solid.x0, &solid.x1, &solid.y0, &solid.y1, &solid.z0, &solid.z1})
            *coordinate *= scale;
    return solids;
}

Solid Box(float x0, float x1, float y0, float y1, float z0, float z1, Ramp ramp) {
    return {Solid::Box, x0, x1, y0, y1, z0, z1, ramp};
}
Solid Cylinder(float x, float y, float radius, float z0, float z1, Ramp ramp) {
    return {Solid::Cylinder, x - radius, x + radius, y - radius, y + radius, z0, z1, ramp};
}

// Facing +x: seat and cushion, a high back, two arms, short legs.
std::vector<Solid> ArmchairSolids() {
    std::vector<Solid> solids = {
        Box(-0.28f, 0.26f, -0.22f, 0.22f, 0.08f, 0.3f, Ramp::Upholstery),
        Box(-0.2f, 0.28f, -0.2f, 0.2f, 0.3f, 0.36f, Ramp::Upholstery),
        Box(-0.34f, -0.2f, -0.3f, 0.3f, 0.08f, 0.8f, Ramp::Upholstery),
        Box(-0.34f, 0.3f, -0.32f, -0.2f, 0.08f, 0.5f, Ramp::Upholstery),
        Box(-0.34f, 0.3f, 0.2f, 0.32f, 0.08f, 0.5f, Ramp::Upholstery),
    };
    for (const float x : {-0.3f, 0.24f})
        for (const float y : {-0.28f, 0.28f})
            solids.push_back(Box(x, x + 0.05f, y - 0.025f, y + 0.025f, 0, 0.08f, Ramp::DarkWood));
    return Scaled(solids, 0.6f);
}

// Facing +x: a cabinet of two doors with handles under a stone worktop, on a dark plinth.
std::vector<Solid> CounterSolids() {
    return Scaled(
        {
            Box(-0.36f, 0.26f, -0.4f, 0.4f, 0.05f, 0.74f, Ramp::LightWood),
            Box(-0.34f, 0.22f, -0.38f, 0.38f, 0, 0.05f, Ramp::DarkWood),
            Box(-0.38f, 0.32f, -0.42f, 0.42f, 0.74f, 0.8f, Ramp::Stone),
            Box(0.26f, 0.27f, -0.01f, 0.01f, 0.08f, 0.7f, Ramp::DarkWood),
            Box(0.26f, 0.29f, -0.1f, -0.05f, 0.58f, 0.61f, Ramp::Metal),
            Box(0.26f, 0.29f, 0.05f, 0.1f, 0.58f, 0.61f, Ramp::Metal),
        },
        0.5f);
}

// A round foot, a thin stem and a shade that widens downwards.
std::vector<Solid> LampSolids() {
    return Scaled(
        {
            Cylinder(0, 0, 0.14f, 0, 0.04f, Ramp::Metal),
            Cylinder(0, 0, 0.025f, 0.04f, 0.5f, Ramp::Metal),
            Cylinder(0, 0, 0.2f, 0.5f, 0.58f, Ramp::Shade),
            Cylinder(0, 0, 0.17f, 0.58f, 0.66f, Ramp::Shade),
            Cylinder(0, 0, 0.14f, 0.66f, 0.74f, Ramp::Shade),
        },
        0.75f);
}

// Facing +x: a cabinet with a cream speaker front, a dial above it and a knob either side.
std::vector<Solid> RadioSolids() {
    return Scaled(
        {
            Box(-0.12f, 0.12f, -0.22f, 0.22f, 0, 0.3f, Ramp::Bakelite),
            Box(0.12f, 0.13f, -0.1f, 0.1f, 0.04f, 0.2f, Ramp::Cream),
            Box(0.12f, 0.13f, -0.08f, 0.08f, 0.22f, 0.27f, Ramp::Stone),
            Cylinder(0.14f, -0.16f, 0.03f, 0.08f, 0.12f, Ramp::Metal),
            Cylinder(0.14f, 0.16f, 0.03f, 0.08f, 0.12f, Ramp::Metal),
        },
        0.7f);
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
    std::vector<Solid> (*solids)();
    const char* graphicsLabel;
    bool sameEveryWay = false; // round: one view serves every direction
};

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "Usage: generate_sample OUTPUT.iff\n"
                                   "Writes the sample archive, four objects with thumbnails, "
                                   "descriptions and sprites, to OUTPUT.iff.\n";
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
         {0x4F, 0x1A, 0x00, 0x80, 0, 0, 0, 0, 0x4F, 0x1A, 0x00, 0x81},
         ArmchairSolids,
         "armchair"},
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
         {0x4F, 0x1A, 0x00, 0x82, 0xAB, 0xCD, 0x12, 0x34, 0, 0, 0, 0},
         CounterSolids,
         "counter"},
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
         {0x4F, 0x1A, 0x00, 0x83, 0, 0, 0, 0, 0, 0, 0, 0},
         LampSolids,
         "lamp",
         true},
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
         {0x4F, 0x1A, 0x00, 0x84, 0, 0, 0, 0, 0, 0, 0, 0},
         RadioSolids,
         "radio"},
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
        // The object's base graphic: the draw group (of the same ID) that shows it.
        data.word(tessilor::kObjectBaseGraphic, static_cast<std::int16_t>(o.id));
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

    AddTrees(builder);
    AddFunctionTable(builder);
    AddConstants(builder);
    AddInteractions(builder);
    AddSlots(builder);

    // Last, so that the chunks before them keep their places: each object's sprite and draw
    // group, and the palette they are drawn with.
    builder.addListedChunk("PALT", kSpritePalette, "sprites", tessilor::sample::SpritePalette());
    for (const SampleObject& o : objects) {
        const auto graphics =
            tessilor::sample::DrawSampleObject(o.solids(), o.id, kSpritePalette, o.sameEveryWay);
        builder.addListedChunk("SPR2", o.id, o.graphicsLabel, graphics.sprite);
        builder.addListedChunk("DGRP", o.id, o.graphicsLabel, graphics.drawGroup);
    }

    const Bytes archive = builder.build();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
