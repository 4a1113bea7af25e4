// Scans arbitrary bytes as an archive and writes every field group of every object into it, as
// a save does: stamp, read, then write the words whose values differ from those read. After
// each write the file must have its old length and differ at most in the bytes of the words
// written (the low byte only for room and type), which the writer may only patch inside an OBJD
// chunk that holds them; a refused write must leave every byte as it was, and a write that
// succeeded must leave every word holding its new value. Any other outcome aborts.
//
// Input: 16 bytes that give the values written, then the archive.

#include "fuzz/input_file.h"
#include "objects/object_definition.h"

#include <algorithm>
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
    std::fprintf(stderr, "write damaged the archive: %s (object %d, group %d)\n", what, objectIndex,
                 group);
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
std::vector<ObjectDefinition> FieldValues(const std::uint8_t* values) {
    std::vector<ObjectDefinition> table(kTableCapacity);
    std::size_t next = 0;
    const auto word = [&] {
        const auto low = values[next++ % kValueBytes];
        const auto high = values[next++ % kValueBytes];
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    };
    for (ObjectDefinition& record : table) {
        for (std::int16_t* field :
             {&record.price, &record.salePrice, &record.initialDepreciation,
              &record.dailyDepreciation, &record.selfDepreciating, &record.depreciationLimit,
              &record.hungerScore, &record.comfortScore, &record.hygieneScore, &record.bladderScore,
              &record.energyScore, &record.funScore, &record.roomScore, &record.skillFlags})
            *field = word();
        for (std::int16_t& half : record.guidWord)
            half = word();
        record.roomFlags = static_cast<std::uint8_t>(word());
        record.typeFlags = static_cast<std::uint8_t>(word());
    }
    return table;
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return tessilor::ByteCursor(bytes).u32be(at).value_or(0);
}

// The writer's outcome against the file before and after the write.
void CheckWrite(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                std::uint64_t chunk, int objectIndex, int group, std::span<const WordWrite> words,
                const ObjectWriteReport& report) {
    if (after.size() != before.size())
        Violation("the file's length changed", objectIndex, group);
    if (report.ok() && report.written.size() != words.size())
        Violation("a word was left out of a write that succeeded", objectIndex, group);
    if (!report.ok() && !report.written.empty() &&
        report.failure->error != ArchiveError::WriteFailed)
        Violation("a check failed after writing began", objectIndex, group);
    std::vector<bool> patched(before.size(), false);
    if (!report.written.empty()) {
        // Only a whole OBJD chunk that holds every word, by its header's size, may be patched.
        if (chunk + 8 > before.size() || std::memcmp(&before[chunk], "OBJD", 4) != 0)
            Violation("written into another chunk type", objectIndex, group);
        const std::uint64_t chunkEnd = chunk + BigEndian32(before, chunk + 4);
        const std::vector<std::uint64_t>* layout = LayoutOf(group);
        for (const WordWrite& word : report.written) {
            if (layout == nullptr ||
                std::find(layout->begin(), layout->end(), word.dataOffset) == layout->end())
                Violation("a word outside the group was written", objectIndex, group);
            const std::uint64_t at = chunk + kChunkHeaderSize + word.dataOffset;
            if (at + 2 > chunkEnd || at + 2 > before.size())
                Violation("written past the record", objectIndex, group);
            if (word.width == 1 ? before[at] != word.read
                                : (before[at] | before[at + 1] << 8) != word.read)
                Violation("written over a value other than the one read", objectIndex, group);
            if (after[at] != (word.wanted & 0xFF) ||
                (word.width == 2 && after[at + 1] != word.wanted >> 8))
                Violation("a written word does not hold its new value", objectIndex, group);
            patched[at] = true;
            patched[at + 1] = word.width == 2;
        }
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i] && !patched[i])
            Violation("a byte outside the written words changed", objectIndex, group);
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
    const std::vector<ObjectDefinition> wanted = FieldValues(data);
    for (int i = 0; i < catalog.objd.count; ++i) {
        for (int group = 0; group <= 7; ++group) {
            const auto fieldGroup = static_cast<FieldGroup>(group);
            const auto stamp = StampObjectArchive(path, catalog, i);
            if (!stamp)
                Violation("the archive could not be stamped", i, group);
            ObjectDefinition read;
            BuyModeNames names;
            if (!ReadObjectDefinition(path, catalog, i, fieldGroup, read, names).ok())
                Violation("the group could not be read", i, group);
            const std::vector<WordWrite> words =
                ChangedWords(read, wanted[static_cast<std::size_t>(i)], {&fieldGroup, 1});
            const std::vector<std::uint8_t> before = fuzz::ReadInput();
            const ObjectWriteReport report =
                WriteObjectDefinition(path, catalog, i, stamp.value(), words);
            CheckWrite(before, fuzz::ReadInput(),
                       catalog.objd.entries[static_cast<std::size_t>(i)].offset, i, group, words,
                       report);
        }
    }
    return 0;
}
