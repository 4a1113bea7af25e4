// Scans arbitrary bytes as an archive and writes every field group of every object into it.
// After each write the file must have its old length and differ at most in the words of that
// group, which the writer may only patch inside an OBJD chunk that holds them; a refused write
// must leave every byte as it was. Any other outcome aborts.
//
// Input: 16 bytes that give the values written, then the archive.

#include "fuzz/input_file.h"
#include "objects/object_definition.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessilor;

namespace {

constexpr std::size_t kValueBytes = 16;

// Where each group's words lie in an OBJD record, by data offset.
struct GroupLayout {
    int number;
    std::vector<std::uint64_t> dataOffsets;
};
const GroupLayout kLayouts[] = {
    {1, {36, 68, 70, 72, 74, 76}},
    {2, {28, 30, 140, 142, 182, 184}},
    {4, {164, 166, 168, 170, 172, 174, 176}},
    {5, {78, 80}},
    {6, {178}},
};

void Violation(const char* what, int objectIndex, int group) {
    std::fprintf(stderr, "write damaged the archive: %s (object %d, group %d)\n", what, objectIndex, group);
    std::abort();
}

const std::vector<std::uint64_t>* LayoutOf(int group) {
    for (const GroupLayout& layout : kLayouts) {
        if (layout.number == group)
            return &layout.dataOffsets;
    }
    return nullptr;
}

// Every field of every object gets a value from the input's first bytes.
ObjectDefinitionTable FieldValues(const std::uint8_t* values) {
    ObjectDefinitionTable table;
    std::size_t next = 0;
    const auto word = [&] {
        const auto low = values[next++ % kValueBytes];
        const auto high = values[next++ % kValueBytes];
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    };
    for (ObjectDefinition& record : table.objects) {
        for (std::int16_t* field :
             {&record.price, &record.salePrice, &record.initialDepreciation, &record.dailyDepreciation,
              &record.selfDepreciating, &record.depreciationLimit, &record.hungerScore,
              &record.comfortScore, &record.hygieneScore, &record.bladderScore, &record.energyScore,
              &record.funScore, &record.roomScore, &record.skillFlags})
            *field = word();
        for (std::int16_t& half : record.guidWord)
            half = word();
        record.roomFlags = static_cast<std::uint8_t>(word());
        record.typeFlags = static_cast<std::uint8_t>(word());
    }
    return table;
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return ReadBigEndian32(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

// The writer's outcome against the file before and after the write.
void CheckWrite(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                std::uint64_t chunk, int objectIndex, int group, bool written, bool checked) {
    if (after.size() != before.size())
        Violation("the file's length changed", objectIndex, group);
    const std::vector<std::uint64_t>* layout = LayoutOf(group);
    std::vector<bool> patched(before.size(), false);
    if (written && layout != nullptr) {
        if (!checked)
            Violation("written although the check refused it", objectIndex, group);
        // Only a whole OBJD chunk that holds every word, by its header's size, may be patched.
        if (chunk + 8 > before.size() || std::memcmp(&before[chunk], "OBJD", 4) != 0)
            Violation("written into another chunk type", objectIndex, group);
        const std::uint64_t chunkEnd = chunk + BigEndian32(before, chunk + 4);
        for (const std::uint64_t dataOffset : *layout) {
            const std::uint64_t at = chunk + kChunkHeaderSize + dataOffset;
            if (at + 2 > chunkEnd || at + 2 > before.size())
                Violation("written past the record", objectIndex, group);
            patched[at] = patched[at + 1] = true;
        }
    } else if (layout != nullptr && checked) {
        Violation("refused although the check allowed it", objectIndex, group);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i] && !patched[i])
            Violation("a byte outside the group's words changed", objectIndex, group);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kValueBytes)
        return 0;
    const std::string& path = fuzz::WriteInput(data + kValueBytes, size - kValueBytes);
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(path, catalog);
    if (!outcome || outcome.value() != ScanOutcome::Scanned)
        return 0;
    const ObjectDefinitionTable table = FieldValues(data);
    for (int i = 0; i < catalog.objd.count; ++i) {
        for (int group = 0; group <= 7; ++group) {
            const auto fieldGroup = static_cast<FieldGroup>(group);
            const std::vector<std::uint8_t> before = fuzz::ReadInput();
            const bool checked = CheckObjectDefinitionWritable(path, catalog, i, fieldGroup).ok();
            const bool written = WriteObjectDefinition(path, catalog, i, fieldGroup, table).ok();
            CheckWrite(before, fuzz::ReadInput(), catalog.objd.entries[static_cast<std::size_t>(i)].offset,
                       i, group, written, checked);
        }
    }
    return 0;
}
