// Writes the archives the benchmarks run on.
//
//   generate_bench_archives folder DIR [COUNT]
//                                          a download folder: 2,500 archives of 20 to 200 KiB,
//                                          or COUNT of them (at least 2,500)
//   generate_bench_archives maximal FILE   one archive at every limit of the format
//
// The folder's archives sit in nested publisher folders and hold one to four objects each, with
// catalog descriptions, thumbnails, string tables, behaviours, draw groups and sprite data that
// makes up most of their size. Half of them keep their chunks grouped by type, the other half in
// a shuffled order, so that the objects lie anywhere in the file. A few GUIDs are planted more
// than once; the folder command prints how many GUIDs are shared, for the caller to check what
// `tessilor-cli guids` finds.
//
// The maximal archive lists 255 objects, 255 thumbnails and 255 entries of every other table but
// the palettes, and its resource map is 65,535 bytes long, the most that the map search covers.

#include "tests/support/archive_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

constexpr int kFolderArchives = 2500; // the planted GUIDs lie among the first 2,500

// Fast deterministic bytes for the sprite data, which is most of the folder's 275 MB.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : state_(seed | 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    Bytes bytes(std::size_t n) {
        Bytes out(n);
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t word = next();
            std::memcpy(out.data() + i, &word, std::min<std::size_t>(8, n - i));
        }
        return out;
    }

  private:
    std::uint64_t state_;
};

// Distinct GUIDs: a bijection of a counter over 32 bits.
std::uint32_t UniqueGuid(std::uint32_t counter) {
    std::uint32_t x = counter * 0x9E3779B1u + 0x7F4A7C15u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

Rgb Stripes(int x, int y) {
    return {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 6),
            static_cast<std::uint8_t>((x + y) % 2 ? 200 : 40)};
}
Rgb Disc(int x, int y) {
    const int dx = x - 24, dy = y - 20;
    return dx * dx + dy * dy < 300 ? Rgb{220, 180, 60} : Rgb{30, 60, 90};
}

struct Chunk {
    std::string type;
    std::uint16_t id;
    std::string label;
    Bytes data;
    std::string mapName;
};

Bytes ObjectRecord(std::uint32_t guid, std::int16_t catalogId, int price) {
    ObjectData data;
    data.price(static_cast<std::int16_t>(price))
        .word(68, static_cast<std::int16_t>(price * 9 / 10));
    data.word(70, static_cast<std::int16_t>(price / 8)).word(72, 2).word(74, 1).word(76, 30);
    data.room(static_cast<std::uint16_t>(1u << (price % 8)))
        .type(static_cast<std::uint16_t>(1u << (price % 7)));
    data.catalogId(catalogId).skills(static_cast<std::int16_t>(price % 128));
    for (std::size_t i = 0; i < 7; ++i)
        data.word(164 + 2 * i, static_cast<std::int16_t>((price + static_cast<int>(i)) % 7 - 2));
    data.bytes(28, {static_cast<std::uint8_t>(guid >> 24), static_cast<std::uint8_t>(guid >> 16),
                    static_cast<std::uint8_t>(guid >> 8), static_cast<std::uint8_t>(guid)});
    return data;
}

Bytes Description(const std::string& name, int words) {
    std::string text = name + ":";
    static const char* kWords[] = {" sturdy",  " bright",   " cosy",       " modern",
                                   " classic", " handmade", " affordable", " elegant"};
    for (int i = 0; i < words; ++i)
        text += kWords[(i * 7 + static_cast<int>(name.size())) % 8];
    return StringTableData({{1, name, "catalog"}, {1, text + ".", ""}});
}

Bytes Behaviour(int instructions) {
    std::vector<std::array<std::uint8_t, 12>> ops;
    for (int i = 0; i < instructions; ++i)
        ops.push_back(
            {static_cast<std::uint8_t>(i), 0, 0xFD, 0xFE, static_cast<std::uint8_t>(i * 3), 0, 1});
    return BehaviourData(static_cast<std::int16_t>(instructions), 0x0500, 0x0001, ops);
}

Bytes Strings(int count, const std::string& stem) {
    std::vector<TextEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({1, stem + " " + std::to_string(i), i % 3 == 0 ? "note" : ""});
    return StringTableData(entries, {3});
}

Bytes Build(std::vector<Chunk> chunks) {
    ArchiveBuilder builder;
    for (const Chunk& chunk : chunks)
        builder.addListedChunk(chunk.type, chunk.id, chunk.label, chunk.data, chunk.mapName);
    return builder.build();
}

bool Write(const fs::path& path, const Bytes& bytes) {
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path.string().c_str());
        return false;
    }
    return true;
}

int WriteFolder(const fs::path& root, int count) {
    std::mt19937 random(20240607);
    Noise noise(0x5EED);
    std::uint32_t guidCounter = 0;
    std::vector<std::uint32_t> firstGuid(static_cast<std::size_t>(count));

    // Archives whose first object takes the GUID of an earlier archive's first object (89's is
    // taken twice, so one GUID has three holders), and archives with two objects sharing one.
    const std::pair<int, int> kPlanted[] = {{1200, 89},  {1500, 389},  {1800, 689},
                                            {2100, 989}, {2400, 1289}, {2450, 89}};
    const int kTwins[] = {300, 900};
    const int sharedGuids = 5 + 2;

    // Only a folder that this generator wrote is ever replaced.
    const fs::path marker = root / ".tessilor-bench-folder";
    std::error_code error;
    if (fs::exists(root, error) && !fs::is_empty(root, error)) {
        if (!fs::exists(marker, error)) {
            std::fprintf(stderr, "%s is not empty and was not written by this generator\n",
                         root.string().c_str());
            return 1;
        }
        fs::remove_all(root, error);
    }
    fs::create_directories(root);
    if (!Write(marker, {}))
        return 1;
    for (int a = 0; a < count; ++a) {
        const bool twins = std::find(std::begin(kTwins), std::end(kTwins), a) != std::end(kTwins);
        const int objects = twins ? 2 : 1 + static_cast<int>(random() % 4);
        const std::size_t target = (20 + random() % 181) * 1024;
        std::vector<Chunk> chunks;
        for (int o = 0; o < objects; ++o) {
            std::uint32_t guid = UniqueGuid(guidCounter++);
            if (o == 0) {
                for (const auto& [to, from] : kPlanted) {
                    if (to == a)
                        guid = firstGuid[static_cast<std::size_t>(from)];
                }
                firstGuid[static_cast<std::size_t>(a)] = guid;
            }
            if (twins && o == 1)
                guid = firstGuid[static_cast<std::size_t>(a)];
            const auto catalogId = static_cast<std::int16_t>(2000 + o);
            const std::string name = "Object " + std::to_string(a) + "-" + std::to_string(o);
            chunks.push_back({"OBJD", static_cast<std::uint16_t>(128 + o), name,
                              ObjectRecord(guid, catalogId, 50 + static_cast<int>(random() % 3000)),
                              ""});
            if (random() % 10 < 7)
                chunks.push_back({"CTSS", static_cast<std::uint16_t>(catalogId), name + " catalog",
                                  Description(name, 10 + static_cast<int>(random() % 40)), ""});
            if (random() % 2 == 0)
                chunks.push_back({"BMP_", static_cast<std::uint16_t>(catalogId), name + " thumb",
                                  BitmapFile(48, 40, o % 2 ? Stripes : Disc), name + " thumb"});
            for (int b = 0; b < 2 + static_cast<int>(random() % 6); ++b)
                chunks.push_back({"BHAV", static_cast<std::uint16_t>(4096 + o * 16 + b),
                                  "behaviour", Behaviour(4 + static_cast<int>(random() % 20)),
                                  name + " routine " + std::to_string(b)});
            chunks.push_back(
                {"DGRP", static_cast<std::uint16_t>(100 + o), "draw",
                 DrawGroupData(2, {{1, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 4, 4, 0, 0, 0, 1}}),
                 name + " draw"});
            chunks.push_back({"TTAs", static_cast<std::uint16_t>(128 + o), "menu",
                              PieMenuData({{1, "Use", ""}, {1, "Look", "at it"}}), ""});
        }
        chunks.push_back({"STR#", 128, "Strings",
                          Strings(3 + static_cast<int>(random() % 30), "Text"), "Strings"});
        std::size_t size = 64;
        for (const Chunk& chunk : chunks)
            size += 76 + chunk.data.size();
        for (std::uint16_t id = 1; size < target; ++id) {
            const std::size_t length =
                std::min<std::size_t>(target - size, 4096 + random() % 28672);
            chunks.push_back({"SPR2", id, "sprite", noise.bytes(length), "sprite"});
            size += 76 + length;
        }
        if (a % 2 == 0)
            std::stable_sort(chunks.begin(), chunks.end(),
                             [](const Chunk& l, const Chunk& r) { return l.type < r.type; });
        else
            std::shuffle(chunks.begin(), chunks.end(), random);

        // Nested publisher folders, and names in every case.
        fs::path folder = root / ("publisher " + std::to_string(a % 25));
        if (a % 3 == 0)
            folder /= "set " + std::to_string(a % 7);
        fs::create_directories(folder);
        static const char* kSuffix[] = {".iff", ".IFF", ".Iff"};
        if (!Write(folder / ("object " + std::to_string(a) + kSuffix[a % 3]),
                   Build(std::move(chunks))))
            return 1;
        if (a % 100 == 0 &&
            !Write(folder / ("readme " + std::to_string(a) + ".txt"), Bytes(500, 'x')))
            return 1;
    }
    std::printf("%d\n", sharedGuids);
    return 0;
}

int WriteMaximal(const fs::path& path) {
    constexpr int kEntries = 255;
    std::vector<Chunk> chunks;
    const auto id = [](int i, int base) { return static_cast<std::uint16_t>(base + i); };
    // Chunks grouped by type, as archive editors write them; every object has its own catalog
    // description and thumbnail under its catalog ID.
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back(
            {"BHAV", id(i, 4096), "behaviour", Behaviour(8 + i % 24),
             "Behaviour routine number " + std::to_string(i) + " of the maximal archive"});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back({"BMP_", id(i, 1000), "thumbnail " + std::to_string(i),
                          BitmapFile(48, 40, i % 2 ? Stripes : Disc),
                          "Thumbnail " + std::to_string(i)});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back({"CTSS", id(i, 1000), "catalog",
                          Description("Object " + std::to_string(i), 12 + i % 30), ""});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back(
            {"DGRP", id(i, 100), "draw",
             DrawGroupData(2, {{1, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 4, 4, 0, 0, 0, 1}}),
             "Draw group " + std::to_string(i) + " of the maximal archive, all rotations"});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back({"OBJD", id(i, 1), "Maximal object " + std::to_string(i),
                          ObjectRecord(UniqueGuid(static_cast<std::uint32_t>(i)),
                                       static_cast<std::int16_t>(1000 + i), 100 + i),
                          ""});
    for (int i = 0; i < 8; ++i)
        chunks.push_back(
            {"PALT", id(i, 1), "", PaletteData(std::vector<Rgb>(256, Rgb{10, 20, 30})), ""});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back({"STR#", id(i, 128), "strings", Strings(6, "Text"),
                          "String table " + std::to_string(i) + " of the maximal archive"});
    for (int i = 0; i < kEntries; ++i)
        chunks.push_back(
            {"TTAs", id(i, 128), "menu", PieMenuData({{1, "Use", ""}, {1, "Look", ""}}), ""});

    ArchiveBuilder builder;
    for (const Chunk& chunk : chunks)
        builder.addListedChunk(chunk.type, chunk.id, chunk.label, chunk.data, chunk.mapName);
    // The map is the last chunk; pad it to the largest size whose low half the search covers.
    constexpr std::size_t kMapChunkSize = 65535;
    const std::size_t mapSize = builder.build().size() - builder.nextOffset();
    if (mapSize > kMapChunkSize) {
        std::fprintf(stderr, "the maximal map is %zu bytes, more than %zu\n", mapSize,
                     kMapChunkSize);
        return 1;
    }
    builder.appendMapBytes(Bytes(kMapChunkSize - mapSize, 0));
    return Write(path, builder.build()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "folder") == 0) {
        const int count = argc == 4 ? std::atoi(argv[3]) : kFolderArchives;
        if (count < kFolderArchives) {
            std::fprintf(stderr, "a folder holds at least %d archives\n", kFolderArchives);
            return 2;
        }
        return WriteFolder(argv[2], count);
    }
    if (argc == 3 && std::strcmp(argv[1], "maximal") == 0)
        return WriteMaximal(argv[2]);
    std::fprintf(stderr, "Usage: generate_bench_archives folder DIR [COUNT] | maximal FILE\n");
    return 2;
}
