// Validating an archive and searching its resource map.

#include "iff/chunk_catalog_walks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessilor {

const char* ScanOutcomeName(ScanOutcome outcome) {
    switch (outcome) {
    case ScanOutcome::NotAnArchive:
        return "NotAnArchive";
    case ScanOutcome::NoResourceMap:
        return "NoResourceMap";
    case ScanOutcome::Scanned:
        return "Scanned";
    }
    return "";
}

std::optional<ScanMessage> MessageFor(ScanOutcome outcome) {
    switch (outcome) {
    case ScanOutcome::NotAnArchive:
        return ScanMessage{"Not a Valid IFF", "Tessilor"};
    case ScanOutcome::NoResourceMap:
        return ScanMessage{"Future versions will support objects\r\n"
                           "without a Resource Map, however\r\n"
                           "this version requires one.",
                           "No Resource Map!"};
    case ScanOutcome::Scanned:
        break;
    }
    return std::nullopt;
}

namespace {

bool HasArchiveSignature(ArchiveFile& file) {
    std::uint8_t signature[8];
    return file.read(0, sizeof signature, signature) &&
           std::memcmp(signature, "IFF FILE", sizeof signature) == 0;
}

// The map search looks at up to 65,539 bytes and tests each position against fourteen codes; it
// is most of the work of opening an archive with a large map, so it is done in steps that rule
// out most of the map cheaply. Two bytes at every even position are looked up in a bitmap of the
// byte pairs that a code can show there: its first two bytes when it starts at that position,
// its middle two when it starts one byte earlier. Only where the bitmap says so are the two
// positions compared in full. Since the middle two bytes of every code are capital letters, the
// second byte of each pair is one, and eight bytes whose odd ones hold no capital letter are
// passed over at once.

// Each code as the map stores it, reversed, taken as a 32-bit word in the machine's byte order.
constexpr std::uint32_t MapWord(const ChunkCode& code) {
    const ChunkCode stored = code.reversed();
    return std::bit_cast<std::uint32_t>(
        std::array<std::uint8_t, 4>{stored.at(0), stored.at(1), stored.at(2), stored.at(3)});
}
std::uint32_t WordAt(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::size_t PairIndex(std::uint8_t first, std::uint8_t second) {
    return std::size_t{first} | std::size_t{second} << 8;
}

constexpr std::array<std::uint64_t, 65536 / 64> kCodePairs = [] {
    std::array<std::uint64_t, 65536 / 64> bits{};
    const auto set = [&](std::size_t pair) { bits[pair / 64] |= std::uint64_t{1} << (pair % 64); };
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkCode stored = known.code.reversed();
        set(PairIndex(stored.at(0), stored.at(1)));
        set(PairIndex(stored.at(1), stored.at(2)));
    }
    return bits;
}();

constexpr bool IsCapital(std::uint8_t byte) {
    return byte >= 'A' && byte <= 'Z';
}
static_assert(std::all_of(kKnownChunkTypes.begin(), kKnownChunkTypes.end(), [](const auto& known) {
    return IsCapital(known.code.at(1)) && IsCapital(known.code.at(2));
}));

// True when any of the bytes at odd offsets among the eight at `bytes` is a capital letter. Each
// byte lane whose value v has 'A' <= v <= 'Z' gets its top bit set, without carries between
// lanes; then only the odd lanes are kept.
bool AnyOddCapital(const std::uint8_t* bytes) {
    std::uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
    constexpr std::uint64_t kBelow = 'A' - 1, kAbove = 'Z' + 1;
    const std::uint64_t low7 = x & kOnes * 127;
    const std::uint64_t capital =
        (kOnes * (127 + kAbove) - low7) & ~x & (low7 + kOnes * (127 - kBelow)) & kOnes * 128;
    constexpr std::uint64_t kOddLanes =
        std::endian::native == std::endian::little ? 0x8000800080008000u : 0x0080008000800080u;
    return (capital & kOddLanes) != 0;
}

#if defined(__SSE2__)
// The same test for the sixteen bytes at `bytes`, in one step of the machine's vector unit:
// a signed comparison leaves out the bytes from 128 up, which are no capitals either.
bool AnyOddCapital16(const std::uint8_t* bytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    constexpr int kOddBytes = 0xAAAA;
    return (_mm_movemask_epi8(capital) & kOddBytes) != 0;
}
#endif

// Compares the window at `at` with every code; the last match of a code wins.
void TestPosition(const std::uint8_t* bytes, std::uint64_t at, std::uint64_t first,
                  ChunkCatalog& catalog) {
    const std::uint32_t window = WordAt(bytes + at);
    for (const KnownChunkType& known : kKnownChunkTypes) {
        if (window == MapWord(known.code))
            catalog.listPosition[static_cast<int>(known.type)] = first + at + 4;
    }
}

// Tests every position from `first` to first + span inclusive against the reversed codes of the
// known types; windows overlap, and the last match of a code wins. A window that reaches past
// the end of the file matches nothing.
void SearchCodes(ArchiveFile& file, std::uint64_t first, std::uint64_t span,
                 ChunkCatalog& catalog) {
    if (first >= file.size())
        return;
    const std::uint64_t wanted = span + 4; // the last window starts at first + span
    const std::size_t length = static_cast<std::size_t>(std::min(wanted, file.size() - first));
    // The search only looks at the bytes; it reads nothing more of the file while it runs.
    file.inspect(first, length, [&](std::span<const std::uint8_t> view) {
        if (view.size() < 4)
            return;
        const std::uint8_t* bytes = view.data();
        const std::size_t last = view.size() - 4; // the last position a whole window fits at
        // Positions p - 1 and p are tested in turn, so matches are met in the order of the file.
        const auto testPair = [&](std::size_t p) {
            const std::size_t pair = PairIndex(bytes[p], bytes[p + 1]);
            if ((kCodePairs[pair / 64] >> (pair % 64) & 1) == 0)
                return;
            if (p > 0)
                TestPosition(bytes, p - 1, first, catalog);
            if (p <= last)
                TestPosition(bytes, p, first, catalog);
        };
        std::size_t p = 0;
#if defined(__SSE2__)
        for (; p + 16 <= last + 2; p += 16) {
            if (!AnyOddCapital16(bytes + p))
                continue;
            for (std::size_t q = p; q < p + 16; q += 2)
                testPair(q);
        }
#endif
        for (; p + 8 <= last + 2; p += 8) {
            if (!AnyOddCapital(bytes + p))
                continue;
            for (std::size_t q = p; q < p + 8; q += 2)
                testPair(q);
        }
        for (; p <= last + 1; p += 2)
            testPair(p);
    });
}

// Empties the catalog but for the entries themselves, which the walks write over: a catalog that
// is filled again and again (each open, a folder scan) keeps the room of its tables and names.
// DropStaleEntries then removes whatever lies past each table's count.
void ForgetCatalog(ChunkCatalog& catalog) {
    catalog.listPosition.fill(0);
    for (const KnownChunkType& known : kKnownChunkTypes) {
        if (ChunkTable* table = catalog.table(known.type)) {
            table->listed = false;
            table->count = 0;
            table->truncated = false;
        }
    }
}

void DropStaleEntries(ChunkCatalog& catalog) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        if (ChunkTable* table = catalog.table(known.type))
            table->entries.resize(static_cast<std::size_t>(table->count));
    }
}

void EmptyCatalog(ChunkCatalog& catalog) {
    ForgetCatalog(catalog);
    DropStaleEntries(catalog);
}

// Validates the archive, searches its map and walks the listed types into the tables.
ScanOutcome ReadMap(ArchiveFile& file, ChunkCatalog& catalog) {
    if (!HasArchiveSignature(file))
        return ScanOutcome::NotAnArchive;

    const std::optional<std::uint32_t> mapOffset = file.u32be(60);
    if (!mapOffset)
        return ScanOutcome::NoResourceMap;
    const std::uint64_t map = *mapOffset;
    std::uint8_t code[4];
    if (!file.read(map, 4, code) ||
        ChunkCode(code[0], code[1], code[2], code[3]) != ChunkCode("rsmp"))
        return ScanOutcome::NoResourceMap;

    // Only the low half of the map chunk's size bounds the search: at most 65536 positions.
    const std::uint64_t span = file.u16be(map + 6).value_or(0);
    SearchCodes(file, map + kFirstTypeRecord, span, catalog);

    // The search range bounds only the code search, not the entry walks.
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const std::uint64_t listPosition = catalog.listPositionOf(known.type);
        ChunkTable* table = catalog.table(known.type);
        if (listPosition == 0 || table == nullptr)
            continue;
        table->listed = true;
        // The count is its field's low byte: a type lists at most 255 entries.
        const auto count = file.byteAt(listPosition);
        if (!count) {
            table->truncated = true;
            continue;
        }
        WalkEntries(file, *RuleFor(known.type), listPosition, *count, *table);
    }
    return ScanOutcome::Scanned;
}

} // namespace

Result<ScanOutcome> ScanArchive(const std::string& path, ChunkCatalog& catalog) {
    auto opened = ArchiveFile::Open(path);
    if (!opened) {
        EmptyCatalog(catalog);
        return opened.failure();
    }
    return ScanArchive(opened.value(), catalog);
}

namespace {

// Reads the object records, and the descriptions' chunks with them when they lie close together.
void ReadObjects(ArchiveFile& file, ChunkCatalog& catalog, bool withDescriptions) {
    if (withDescriptions && catalog.objd.count > 0) {
        // A record's fields and a description's first texts lie within this of their chunk's
        // start; what lies further is read when it is needed, as ever.
        constexpr std::uint64_t kReach = 512;
        constexpr std::uint64_t kMostInOneGo = 8192;
        std::uint64_t first = UINT64_MAX, last = 0;
        for (const ChunkTable* table : {&catalog.objd, &catalog.ctss})
            for (int i = 0; i < table->count; ++i) {
                first = std::min<std::uint64_t>(first, table->entries[std::size_t(i)].offset);
                last = std::max<std::uint64_t>(last, table->entries[std::size_t(i)].offset);
            }
        const std::uint64_t end = std::min(last + kReach, file.size());
        if (first < end && end - first <= kMostInOneGo)
            file.prefetch(first, static_cast<std::size_t>(end - first));
    }
    ReadObjectValues(file, catalog.objd);
}

ScanOutcome Scan(ArchiveFile& file, ChunkCatalog& catalog, bool withDescriptions) {
    ForgetCatalog(catalog);
    const ScanOutcome outcome = ReadMap(file, catalog);
    // Nothing of the archive scanned before survives, whatever the outcome.
    DropStaleEntries(catalog);
    if (outcome == ScanOutcome::Scanned)
        ReadObjects(file, catalog, withDescriptions);
    return outcome;
}

} // namespace

ScanOutcome ScanArchive(ArchiveFile& file, ChunkCatalog& catalog) {
    return Scan(file, catalog, false);
}

ScanOutcome ScanArchiveForDescriptions(ArchiveFile& file, ChunkCatalog& catalog) {
    return Scan(file, catalog, true);
}

} // namespace tessilor
