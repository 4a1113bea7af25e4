/*
 * Builds archive bytes for tests: byte writers, chunk headers, map records, chunk bodies and
 * temporary files. ArchiveBuilder keeps the chunk bytes in chunks_ and the type records in
 * records_. build() then puts the 64-byte file header in front and the map chunk behind, so each
 * offset handed out while adding is the chunk's final position in the built file. Chunk headers
 * are big-endian while map records and bodies are little-endian. TempArchive owns a fresh folder
 * and removes it, with the file, when destroyed.
 */
#include "tests/support/archive_builder.h"

#include "iff/file_path.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace tessilor::testing {

// Low byte first, so 0x1234 becomes 34 12.
void PutLe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Built from two little-endian halves, low half first: 0x12345678 becomes 78 56 34 12.
void PutLe32(Bytes& out, std::uint32_t value) {
    PutLe16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutLe16(out, static_cast<std::uint16_t>(value >> 16));
}

void PutBe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// High half first: 0x12345678 becomes 12 34 56 78.
void PutBe32(Bytes& out, std::uint32_t value) {
    PutBe16(out, static_cast<std::uint16_t>(value >> 16));
    PutBe16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

void PutText(Bytes& out, std::string_view text) {
    for (const char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
}

// With a size of 10 and `at` of 20, the vector grows to 22 bytes, and bytes 10 to 19 are zero.
void SetLe16(Bytes& out, std::size_t at, std::uint16_t value) {
    if (out.size() < at + 2)
        out.resize(at + 2, 0);
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes ChunkHeader(std::string_view type, std::uint32_t size, std::uint16_t id,
                  std::string_view label) {
    // 4 type bytes, 4 size bytes, 2 ID bytes, 2 flag bytes and the 64-byte label make the 76 bytes
    // that every size field here counts.
    Bytes header;
    // The type is cut to four bytes, then padded with blanks: "BMP" becomes "BMP ".
    PutText(header, type.substr(0, 4));
    header.resize(4, ' ');
    PutBe32(header, size);
    PutBe16(header, id);
    PutBe16(header, 0); // flags
    // The label field is 64 bytes; a label of 64 characters or more leaves no NUL in it.
    Bytes label64(64, 0);
    // A label longer than 64 bytes is cut, not rejected.
    std::copy_n(label.begin(), std::min<std::size_t>(label.size(), 64), label64.begin());
    header.insert(header.end(), label64.begin(), label64.end());
    return header;
}

Bytes ChunkBytes(std::string_view type, std::uint16_t id, const Bytes& data) {
    // The size counts the header, so a 5-byte body gives 81.
    Bytes out = ChunkHeader(type, static_cast<std::uint32_t>(76 + data.size()), id, {});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

namespace {} // namespace

std::uint32_t ArchiveBuilder::nextOffset() const {
    // The 64 bytes are the file header that build() writes first. The first chunk lies at 64, and
    // after a chunk with a 5-byte body the next lies at 145.
    return static_cast<std::uint32_t>(64 + chunks_.size());
}

std::uint32_t ArchiveBuilder::addChunk(std::string_view type, std::uint16_t id,
                                       std::string_view label, const Bytes& data,
                                       std::optional<std::uint32_t> sizeField) {
    const std::uint32_t offset = nextOffset();
    // A sizeField lets a test write a size that disagrees with what is appended; the body is still
    // appended in full.
    const auto size = sizeField.value_or(static_cast<std::uint32_t>(76 + data.size()));
    const Bytes header = ChunkHeader(type, size, id, label);
    chunks_.insert(chunks_.end(), header.begin(), header.end());
    chunks_.insert(chunks_.end(), data.begin(), data.end());
    return offset;
}

std::uint32_t ArchiveBuilder::addListedChunk(std::string_view type, std::uint16_t id,
                                             std::string_view label, const Bytes& data,
                                             std::string_view mapName) {
    const std::uint32_t offset = addChunk(type, id, label, data);
    // The map entry points at the chunk's own offset and keeps the 0xA3 pad.
    listEntry(type, MapEntry{offset, id, std::string(mapName), true});
    return offset;
}

void ArchiveBuilder::addRawBytes(const Bytes& bytes) {
    // Raw bytes count toward nextOffset, so every later chunk offset moves by their length.
    chunks_.insert(chunks_.end(), bytes.begin(), bytes.end());
}

ArchiveBuilder::TypeRecord& ArchiveBuilder::record(std::string_view type) {
    // A linear search keeps records in the order their types were first seen; an unknown type gets
    // an empty record at the end.
    for (TypeRecord& existing : records_) {
        if (existing.type == type)
            return existing;
    }
    records_.push_back(TypeRecord{std::string(type), {}, {}});
    return records_.back();
}

void ArchiveBuilder::listType(std::string_view type, std::vector<MapEntry> entries,
                              std::optional<std::uint32_t> countField) {
    TypeRecord& target = record(type);
    // Replaces the entries wholesale, including any that addListedChunk added earlier; the record
    // keeps its place in the order.
    target.entries = std::move(entries);
    target.countField = countField;
}

void ArchiveBuilder::listEntry(std::string_view type, MapEntry entry) {
    record(type).entries.push_back(std::move(entry));
}

void ArchiveBuilder::appendMapBytes(const Bytes& bytes) {
    mapTail_.insert(mapTail_.end(), bytes.begin(), bytes.end());
}

void ArchiveBuilder::setRawMapRecords(const Bytes& bytes) {
    rawRecords_ = bytes;
}

Bytes MapEntryBytes(const MapEntry& entry) {
    // For name "eight" with a pad: 4 offset + 2 ID + 2 flags + 5 name + NUL + pad gives 15 bytes.
    Bytes out;
    PutLe32(out, entry.offset);
    PutLe16(out, entry.id);
    PutLe16(out, 0); // flags
    PutText(out, entry.name);
    out.push_back(0);
    if (entry.pad)
        out.push_back(0xA3);
    return out;
}

Bytes WithoutMap(Bytes archive) {
    // Reads the big-endian map offset that build() wrote at bytes 60 to 63; this expects a built
    // archive at least 64 bytes long.
    const std::uint32_t map = static_cast<std::uint32_t>(archive[60]) << 24 |
                              static_cast<std::uint32_t>(archive[61]) << 16 |
                              static_cast<std::uint32_t>(archive[62]) << 8 | archive[63];
    // Cuts the file where the map chunk began, then zeroes the stored offset.
    archive.resize(map);
    for (std::size_t i = 60; i < 64; ++i)
        archive[i] = 0;
    return archive;
}

Bytes TypeRecordBytes(std::string_view type, const std::vector<MapEntry>& entries,
                      std::optional<std::uint32_t> countField) {
    Bytes out;
    // The code is padded to four bytes before it is reversed: "BMP_" becomes "_PMB" and "OBJ"
    // becomes " JBO".
    std::string code(type.substr(0, 4));
    code.resize(4, ' ');
    std::reverse(code.begin(), code.end());
    PutText(out, code);
    // A countField can differ from the number of entries, so a test can build a record whose count
    // is wrong.
    PutLe32(out, countField.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const MapEntry& entry : entries) {
        const Bytes bytes = MapEntryBytes(entry);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

Bytes ArchiveBuilder::build() const {
    // The 20 leading bytes stay zero whatever else is set.
    Bytes mapData(20, 0);
    // Raw records replace every listed type record, but the map tail is still appended after them.
    if (rawRecords_) {
        mapData.insert(mapData.end(), rawRecords_->begin(), rawRecords_->end());
    } else {
        for (const TypeRecord& typeRecord : records_) {
            const Bytes bytes =
                TypeRecordBytes(typeRecord.type, typeRecord.entries, typeRecord.countField);
            mapData.insert(mapData.end(), bytes.begin(), bytes.end());
        }
    }
    mapData.insert(mapData.end(), mapTail_.begin(), mapTail_.end());

    // The map chunk follows the last chunk; setMapOffset only changes the pointer in the header,
    // not where the map lies.
    const std::uint32_t mapChunk = nextOffset();
    Bytes out;
    PutText(out, signature_);
    // The signature is zero-padded, or cut, to 60 bytes, so the map offset always lands at bytes
    // 60 to 63.
    out.resize(60, 0);
    PutBe32(out, mapOffset_.value_or(mapChunk));
    out.insert(out.end(), chunks_.begin(), chunks_.end());
    // The map header has ID 0 and an empty label; setMapSizeField replaces only its size field,
    // not the data that follows.
    const Bytes header = ChunkHeader(
        mapType_, mapSize_.value_or(static_cast<std::uint32_t>(76 + mapData.size())), 0, "");
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), mapData.begin(), mapData.end());
    return out;
}

ObjectData& ObjectData::word(std::size_t dataOffset, std::int16_t value) {
    // Negative values keep their two's-complement bits: -1 is written as FF FF.
    SetLe16(bytes_, dataOffset, static_cast<std::uint16_t>(value));
    return *this;
}

ObjectData& ObjectData::bytes(std::size_t dataOffset, std::initializer_list<std::uint8_t> values) {
    if (bytes_.size() < dataOffset + values.size())
        bytes_.resize(dataOffset + values.size(), 0);
    // The bytes are copied over whatever the record held at that offset, after growing it with
    // zeros if needed.
    std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<long>(dataOffset));
    return *this;
}

Bytes StringTableData(const std::vector<TextEntry>& entries, const Bytes& tail) {
    Bytes out;
    // Stored as FD FF. The entry count is cut to 16 bits.
    PutLe16(out, 0xFFFD); // format code
    PutLe16(out, static_cast<std::uint16_t>(entries.size()));
    // The entry {1, "text", ""} adds 1, the four letters, 0, then 0: seven bytes, so the body is
    // 11 bytes.
    for (const TextEntry& entry : entries) {
        out.push_back(entry.language);
        PutText(out, entry.value);
        out.push_back(0);
        PutText(out, entry.comment);
        out.push_back(0);
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes PieMenuData(const std::vector<TextEntry>& entries, std::uint8_t endMarker) {
    // The same entries as a string table, then the marker that ends the list.
    return StringTableData(entries, {endMarker});
}

Bytes BehaviourData(std::int16_t instructionCount, std::uint16_t header6, std::uint16_t header8,
                    const std::vector<std::array<std::uint8_t, 12>>& instructions) {
    Bytes out;
    PutLe16(out, 0x8007); // format code
    // The count is passed apart from the instruction list, so it can disagree with the number of
    // 12-byte instructions written.
    PutLe16(out, static_cast<std::uint16_t>(instructionCount));
    PutLe16(out, 0);
    // The header words are shown in file order, so they are stored byte for byte.
    PutBe16(out, header6);
    PutBe16(out, header8);
    PutLe16(out, 0);
    for (const auto& instruction : instructions)
        out.insert(out.end(), instruction.begin(), instruction.end());
    return out;
}

Bytes DrawGroupData(std::int16_t rowCount, const std::vector<std::array<std::int16_t, 8>>& rows) {
    Bytes out;
    PutLe16(out, 0x4D4B); // format code
    // As with behaviours, rowCount can disagree with rows.size().
    PutLe16(out, static_cast<std::uint16_t>(rowCount));
    for (const auto& row : rows) {
        for (const std::int16_t value : row)
            PutLe16(out, static_cast<std::uint16_t>(value));
    }
    return out;
}

Bytes PaletteData(const std::vector<Rgb>& colors) {
    // The body is 16 + 3 × n bytes, colours in red, green, blue order.
    Bytes out(16, 0); // not read
    for (const Rgb& color : colors) {
        out.push_back(color.red);
        out.push_back(color.green);
        out.push_back(color.blue);
    }
    return out;
}

Rgb DistinctColour(int k) {
    // Red equals k, so colours with different k in 0 to 255 differ; k = 255 gives (255, 0, 127).
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
            static_cast<std::uint8_t>(k / 2)};
}

Bytes DistinctColourPalette() {
    Bytes out;
    // Version and count are little-endian words, padded to 16 bytes; the whole body is 16 + 768 =
    // 784 bytes.
    PutLe32(out, 1);
    PutLe32(out, 256);
    out.resize(16, 0);
    for (int k = 0; k < 256; ++k) {
        const Rgb colour = DistinctColour(k);
        out.insert(out.end(), {colour.red, colour.green, colour.blue});
    }
    return out;
}

Bytes BitmapFile(int width, int height, Rgb (*pixel)(int x, int y)) {
    // Each row is padded to a multiple of four bytes: width 5 takes 15 bytes and is stored as 16.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    const auto imageSize = static_cast<std::uint32_t>(rowSize * height);
    Bytes out;
    PutText(out, "BM");
    PutLe32(out, 54 + imageSize);
    PutLe32(out, 0);
    PutLe32(out, 54); // pixel data offset
    PutLe32(out, 40); // info header size
    PutLe32(out, static_cast<std::uint32_t>(width));
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe16(out, 1);  // planes
    PutLe16(out, 24); // bits per pixel
    PutLe32(out, 0);  // no compression
    PutLe32(out, imageSize);
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 0);
    PutLe32(out, 0);
    // Pixels are written blue, green, red; the resize fills each row's padding with zeros.
    for (int y = height - 1; y >= 0; --y) { // rows are stored bottom-up
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            const Rgb color = pixel(x, y);
            out.push_back(color.blue);
            out.push_back(color.green);
            out.push_back(color.red);
        }
        out.resize(rowStart + static_cast<std::size_t>(rowSize), 0);
    }
    return out;
}

Bytes RunLengthBitmap(std::int32_t width, std::int32_t height) {
    // 14 file-header bytes, 40 info-header bytes and 256 four-byte palette colours give 1078, so
    // the file is always 1080 bytes.
    constexpr std::uint32_t kPixelOffset = 14 + 40 + 256 * 4;
    const Bytes endMark{0, 1};
    Bytes out;
    PutText(out, "BM");
    PutLe32(out, kPixelOffset + static_cast<std::uint32_t>(endMark.size()));
    PutLe32(out, 0);
    PutLe32(out, kPixelOffset);
    PutLe32(out, 40);
    PutLe32(out, static_cast<std::uint32_t>(width));
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe16(out, 1); // planes
    PutLe16(out, 8); // bits per pixel
    // Compression method 1; the image-size field counts only the two end-mark bytes.
    PutLe32(out, 1); // run-length encoded, 8 bits
    PutLe32(out, static_cast<std::uint32_t>(endMark.size()));
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 256);
    PutLe32(out, 0);
    for (int grey = 0; grey < 256; ++grey) {
        const auto level = static_cast<std::uint8_t>(grey);
        out.insert(out.end(), {level, level, level, 0});
    }
    out.insert(out.end(), endMark.begin(), endMark.end());
    return out;
}

std::filesystem::path MakeTempFolder() {
    std::random_device random;
    for (;;) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("tessilor-test-" + std::to_string(random()));
        std::error_code error;
        // A name that already exists makes create_directory return false, so another random name
        // is tried.
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
    }
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Truncates an existing file, so the file holds exactly `bytes` afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads every byte; a file that cannot be opened gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Only direct entries are listed, not the contents of subfolders.
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(Utf8FromPath(item.path().filename()));
    return names;
}

TempArchive::TempArchive(const Bytes& bytes, std::string_view name)
    : folder_(MakeTempFolder()), path_(Utf8FromPath(folder_ / PathFromUtf8(name))) {
    WriteFile(PathFromUtf8(path_), bytes);
}

TempArchive::~TempArchive() {
    std::error_code error;
    // Write rights go back on the folder and the file first, so a test that made them read-only
    // still lets remove_all succeed. Every call reports failure through `error` instead of
    // throwing.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    // Windows keeps a read-only file from being removed.
    std::filesystem::permissions(PathFromUtf8(path_), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(folder_, error);
}

Bytes TempArchive::contents() const {
    // Reads the file again on each call, so a test can compare bytes from before and after a
    // change.
    return ReadFile(PathFromUtf8(path_));
}

} // namespace tessilor::testing
