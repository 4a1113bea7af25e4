// Patching the changed words of an OBJD record in place, in the archive that was read.

#include "iff/archive_transaction.h"
#include "objects/object_fields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessilor {

namespace {

// Where the scan read the object's name and catalog ID, from the chunk offset.

// The names tessilor-cli gives the fields, by data offset.
struct FieldName {
    std::uint64_t dataOffset;
    const char* name;
};
constexpr FieldName kFieldNames[] = {
    {28, "guid0"},
    {30, "guid1"},
    {36, "price"},
    {68, "salePrice"},
    {70, "initialDepreciation"},
    {72, "dailyDepreciation"},
    {74, "selfDepreciating"},
    {76, "depreciationLimit"},
    {78, "roomFlags"},
    {80, "typeFlags"},
    {140, "guid2"},
    {142, "guid3"},
    {164, "hungerScore"},
    {166, "comfortScore"},
    {168, "hygieneScore"},
    {170, "bladderScore"},
    {172, "energyScore"},
    {174, "funScore"},
    {176, "roomScore"},
    {178, "skillFlags"},
    {182, "guid4"},
    {184, "guid5"},
};

const char* NameOf(std::uint64_t dataOffset) {
    for (const FieldName& field : kFieldNames) {
        if (field.dataOffset == dataOffset)
            return field.name;
    }
    return "word";
}

std::uint16_t Bits(std::int16_t word) {
    return static_cast<std::uint16_t>(word);
}

// The value of a field in a record read from the file, and the value wanted for it.
std::uint16_t ReadValue(const WordField& field, const ObjectDefinition& record) {
    switch (field.kind) {
    case WordField::Kind::SignedWord:
        return Bits(record.*field.word);
    case WordField::Kind::FlagByte:
        return record.*field.flags;
    case WordField::Kind::GuidHalf:
        return Bits(ParseGuidBox(record.guidText[static_cast<std::size_t>(field.guidHalf)]));
    }
    return 0;
}

std::uint16_t WantedValue(const WordField& field, const ObjectDefinition& record) {
    if (field.kind == WordField::Kind::GuidHalf)
        return Bits(record.guidWord[static_cast<std::size_t>(field.guidHalf)]);
    return ReadValue(field, record);
}

// The word's value as a user reads it: decimal, or a GUID half's four hex digits in file order.
std::string ShowValue(const WordWrite& word, std::uint16_t value) {
    if (std::strncmp(word.field, "guid", 4) == 0)
        return GuidText(static_cast<std::uint8_t>(value & 0xFF),
                        static_cast<std::uint8_t>(value >> 8));
    if (word.width == 1)
        return std::to_string(value & 0xFF);
    return std::to_string(static_cast<std::int16_t>(value));
}

// The word's bytes in the file, low byte first; only the low byte for a one-byte field.
std::optional<std::uint16_t> StoredValue(ArchiveFile& file, std::uint64_t at, int width) {
    if (width == 1) {
        const auto byte = file.byteAt(at);
        return byte ? std::optional<std::uint16_t>(*byte) : std::nullopt;
    }
    return file.u16le(at);
}

// The bytes of the chunk header at `chunk`: fewer when the file ends inside it, none past it.
std::vector<std::uint8_t> ChunkHeaderBytes(ArchiveFile& file, std::uint64_t chunk) {
    if (chunk >= file.size())
        return {};
    std::vector<std::uint8_t> header(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkHeaderSize, file.size() - chunk)));
    if (!file.read(chunk, header.size(), header.data()))
        header.clear();
    return header;
}

Failure Changed(std::string why) {
    return Failure{ArchiveError::ArchiveChanged, std::move(why)};
}

// Everything that must hold before the first byte is written; the reason it does not, and the
// word it concerns when there is one.
std::optional<Failure> CheckBeforeWriting(ArchiveTransaction& transaction, const ChunkEntry& object,
                                          const ReadStamp& stamp, std::span<const WordWrite> words,
                                          std::optional<WordWrite>& concerned) {
    if (const Status same = transaction.expectStamp(stamp.file); !same)
        return same.failure();
    ArchiveFile& file = transaction.archive();

    const std::uint64_t chunk = object.offset;
    const std::vector<std::uint8_t> header = ChunkHeaderBytes(file, chunk);
    if (header != stamp.chunkHeader)
        return Changed("the object's chunk header changed");

    if (header.size() < 8 ||
        ChunkCode(header[0], header[1], header[2], header[3]) != ChunkCode("OBJD"))
        return Failure{ArchiveError::NotAnObjectRecord, {}};
    // The chunk must still hold the object the scan found there, by its name and catalog ID.
    if (file.textUntilNul(chunk + kChunkLabel) != object.objectName ||
        file.i16le(chunk + kObjectCatalogId) != object.catalogId)
        return Changed("the object at its offset is not the one that was opened");

    const std::uint64_t chunkEnd = chunk + ByteCursor(header, ByteOrder::Big).u32(4).value_or(0);
    for (const WordWrite& word : words) {
        const std::uint64_t at = chunk + kChunkHeaderSize + word.dataOffset;
        if (at + 2 > chunkEnd || !file.contains(at, 2)) {
            concerned = word;
            return Failure{ArchiveError::RecordTooShort, {}};
        }
    }
    for (const WordWrite& word : words) {
        const auto stored =
            StoredValue(file, chunk + kChunkHeaderSize + word.dataOffset, word.width);
        if (stored != word.read) {
            concerned = word;
            return Changed(std::string(word.field) + " holds " +
                           (stored ? ShowValue(word, *stored) : std::string("nothing")) +
                           ", not the " + ShowValue(word, word.read) + " that was read");
        }
    }
    return std::nullopt;
}

} // namespace

Result<ReadStamp> StampObjectArchive(const std::string& path, const ChunkCatalog& catalog,
                                     int objectIndex) {
    auto opened = OpenEntry(path, catalog.objd, objectIndex);
    if (!opened)
        return opened.failure();
    auto& [file, object] = opened.value();
    return ReadStamp{file.stamp(), ChunkHeaderBytes(file, object->offset)};
}

namespace {

WordWrite WordOf(const WordField& field, const ObjectDefinition& read,
                 const ObjectDefinition& wanted) {
    const bool oneByte = field.kind == WordField::Kind::FlagByte;
    return {field.dataOffset, oneByte ? 1 : 2, ReadValue(field, read), WantedValue(field, wanted),
            NameOf(field.dataOffset)};
}

constexpr FieldGroup kAllGroups[] = {FieldGroup::Guids, FieldGroup::Value, FieldGroup::BuyMode,
                                     FieldGroup::Scores, FieldGroup::Skills};

} // namespace

std::vector<WordWrite> ChangedWords(const ObjectDefinition& read, const ObjectDefinition& wanted,
                                    std::span<const FieldGroup> groups) {
    std::vector<WordWrite> words;
    for (const FieldGroup group : groups) {
        for (const WordField& field : FieldsOf(group)) {
            const WordWrite word = WordOf(field, read, wanted);
            if (word.read != word.wanted)
                words.push_back(word);
        }
    }
    return words;
}

std::optional<WordWrite> NamedWord(std::string_view name, const ObjectDefinition& read,
                                   const ObjectDefinition& wanted) {
    for (const FieldGroup group : kAllGroups) {
        for (const WordField& field : FieldsOf(group)) {
            if (name == NameOf(field.dataOffset))
                return WordOf(field, read, wanted);
        }
    }
    return std::nullopt;
}

FieldGroup GroupOfWord(const WordWrite& word) {
    for (const FieldGroup group : kAllGroups) {
        for (const WordField& field : FieldsOf(group)) {
            if (field.dataOffset == word.dataOffset)
                return group;
        }
    }
    return FieldGroup::Value;
}

ObjectWriteReport WriteObjectDefinition(const std::string& path, const ChunkCatalog& catalog,
                                        int objectIndex, const ReadStamp& stamp,
                                        std::span<const WordWrite> words,
                                        const std::function<Status()>& beforeFirstWrite) {
    ObjectWriteReport report;
    const ChunkEntry* object = catalog.objd.entry(objectIndex);
    if (object == nullptr) {
        report.failure = Failure{ArchiveError::IndexOutsideTable, {}};
        return report;
    }
    if (words.empty())
        return report; // nothing to write
    // Held from the check to the flush of the last word: another writer's check waits for it.
    auto transaction = ArchiveTransaction::Begin(path, ArchiveTransaction::Kind::Patch);
    if (!transaction) {
        report.failure = transaction.failure();
        return report;
    }
    ArchiveFile& file = transaction->archive();

    // Checked once, before the first byte is written: a write of the first words cannot make
    // the check of later ones fail (a label without a NUL runs on into the record's words).
    if (auto refused =
            CheckBeforeWriting(transaction.value(), *object, stamp, words, report.failedWord)) {
        report.failure = std::move(refused);
        return report;
    }
    const std::uint64_t data = std::uint64_t{object->offset} + kChunkHeaderSize;
    std::vector<PatchRun> runs;
    std::vector<WordWrite> patched; // the words of the runs, in order
    for (const WordWrite& word : words) {
        if (word.wanted == word.read)
            continue; // checked, but already holding its value: nothing to write
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word.wanted & 0xFF),
                                       static_cast<std::uint8_t>(word.wanted >> 8)};
        runs.push_back(
            {data + word.dataOffset, std::vector<std::uint8_t>(bytes, bytes + word.width)});
        patched.push_back(word);
    }
    PatchProgress progress;
    const Result<FileStamp> written = transaction->patch(runs, beforeFirstWrite, progress);
    if (written) {
        report.written = std::move(patched);
        return report;
    }
    report.failure = written.failure();
    if (written.error() == ArchiveError::ArchiveChanged)
        return report; // nothing was written, or it went into a file no name shows
    report.written.assign(patched.begin(),
                          patched.begin() + static_cast<std::ptrdiff_t>(progress.written));
    if (progress.failedRun) {
        // What the failed write left: the word as it was, its new value, or a part of it.
        const WordWrite& word = patched[*progress.failedRun];
        const auto now = StoredValue(file, data + word.dataOffset, word.width);
        if (now == word.wanted)
            report.written.push_back(word);
        else
            report.failedWord = word;
        report.partly = now != word.read && now != word.wanted;
    }
    return report;
}

std::string DescribeWriteFailure(const ObjectWriteReport& report, const std::string& path) {
    if (!report.failure)
        return {};
    std::string text = DescribeFailure(*report.failure, path);
    if (report.failure->error == ArchiveError::WriteFailed) {
        text.pop_back(); // the full stop
        if (report.written.empty()) {
            text += "; nothing was written";
        } else {
            text += "; written before the failure:";
            for (std::size_t i = 0; i < report.written.size(); ++i) {
                const WordWrite& word = report.written[i];
                text += (i > 0 ? ", " : " ") + std::string(word.field) + " = " +
                        ShowValue(word, word.wanted);
            }
        }
        if (report.failedWord && report.partly)
            text +=
                "; " + std::string(report.failedWord->field) + " may hold part of its new value";
        text += ".";
    }
    return text;
}

} // namespace tessilor
