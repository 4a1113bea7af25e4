#pragma once
// Assembles archives byte by byte for tests, fuzz seeds and the sample archive: the file header,
// chunks with labels, and a resource map whose type records, counts, entries and pads are
// exactly what the caller asks for, including deliberately broken layouts.
//
// Layout of a built archive: the 64-byte file header, the chunks in the order they were added,
// then the resource map chunk ("rsmp") whose data is 20 zero bytes and the type records.

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessilor::testing {

using Bytes = std::vector<std::uint8_t>;

void PutLe16(Bytes& out, std::uint16_t value);
void PutLe32(Bytes& out, std::uint32_t value);
void PutBe16(Bytes& out, std::uint16_t value);
void PutBe32(Bytes& out, std::uint32_t value);
void PutText(Bytes& out, std::string_view text); // the bytes of text, no NUL
// A chunk's 76-byte header: the type (padded with blanks to four bytes), the big-endian size and
// ID, flags 0, and the label in its 64 bytes.
Bytes ChunkHeader(std::string_view type, std::uint32_t size, std::uint16_t id,
                  std::string_view label);
// A whole chunk with an empty label: the header, then `data`.
Bytes ChunkBytes(std::string_view type, std::uint16_t id, const Bytes& data);
// Overwrites the little-endian word at `at`, growing `out` with zeros when needed.
void SetLe16(Bytes& out, std::size_t at, std::uint16_t value);

// One entry of a type record in the map's general layout: offset, ID, two flag bytes, the name,
// a NUL, and the pad 0xA3 when `pad` is set.
struct MapEntry {
    std::uint32_t offset = 0;
    std::uint16_t id = 0;
    std::string name;
    bool pad = true;
};

class ArchiveBuilder {
  public:
    // Appends a chunk and returns its chunk offset. The header's size counts the 76 header bytes
    // unless `sizeField` gives another value.
    std::uint32_t addChunk(std::string_view type, std::uint16_t id, std::string_view label,
                           const Bytes& data, std::optional<std::uint32_t> sizeField = {});
    // Appends a chunk and lists it under its type in the map (records are kept in the order in
    // which their types were first listed).
    std::uint32_t addListedChunk(std::string_view type, std::uint16_t id, std::string_view label,
                                 const Bytes& data, std::string_view mapName = {});
    // Appends bytes between the chunks, e.g. to pad an archive.
    void addRawBytes(const Bytes& bytes);
    std::uint32_t nextOffset() const;

    // Lists entries under a type. The count field defaults to the number of entries.
    void listType(std::string_view type, std::vector<MapEntry> entries,
                  std::optional<std::uint32_t> countField = {});
    // Adds an entry to the type's record, creating the record when needed.
    void listEntry(std::string_view type, MapEntry entry);
    // Bytes written into the map data after the type records.
    void appendMapBytes(const Bytes& bytes);
    // Replaces the whole map data (after its 20 unread bytes) with these bytes.
    void setRawMapRecords(const Bytes& bytes);

    // Deliberate faults.
    void setSignature(std::string_view eight) { signature_ = std::string(eight); }
    void setMapOffset(std::uint32_t offset) { mapOffset_ = offset; }
    void setMapSizeField(std::uint32_t size) { mapSize_ = size; }
    void setMapType(std::string_view type) { mapType_ = std::string(type); }

    Bytes build() const;

  private:
    struct TypeRecord {
        std::string type;
        std::vector<MapEntry> entries;
        std::optional<std::uint32_t> countField;
    };
    TypeRecord& record(std::string_view type);

    Bytes chunks_;
    std::vector<TypeRecord> records_;
    Bytes mapTail_;
    std::optional<Bytes> rawRecords_;
    std::string signature_ = "IFF FILE";
    std::optional<std::uint32_t> mapOffset_;
    std::optional<std::uint32_t> mapSize_;
    std::string mapType_ = "rsmp";
};

// The type record bytes for a type: reversed code, count field, entries.
Bytes TypeRecordBytes(std::string_view type, const std::vector<MapEntry>& entries,
                      std::optional<std::uint32_t> countField = {});
Bytes MapEntryBytes(const MapEntry& entry);
// A built archive without its map: the builder puts the map last, so the file ends where the map
// began, and the header's map offset becomes 0.
Bytes WithoutMap(Bytes archive);

// --- Chunk bodies ----------------------------------------------------------------------------

// An OBJD record of `length` data bytes, all zero but the fields set through ObjectData.
class ObjectData {
  public:
    explicit ObjectData(std::size_t length = 220) : bytes_(length, 0) {}
    ObjectData& word(std::size_t dataOffset, std::int16_t value);
    ObjectData& bytes(std::size_t dataOffset, std::initializer_list<std::uint8_t> values);
    ObjectData& price(std::int16_t value) { return word(36, value); }
    ObjectData& catalogId(std::int16_t value) { return word(82, value); }
    ObjectData& room(std::uint16_t value) { return word(78, static_cast<std::int16_t>(value)); }
    ObjectData& type(std::uint16_t value) { return word(80, static_cast<std::int16_t>(value)); }
    ObjectData& skills(std::int16_t value) { return word(178, value); }
    const Bytes& data() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }

  private:
    Bytes bytes_;
};

// An entry of a string-table body (CTSS, STR#) or a pie-menu body (TTAs).
struct TextEntry {
    std::uint8_t language = 1;
    std::string value;
    std::string comment;
};

// Format code, entry count, then each entry as language, value, 0, comment, 0; then `tail`.
Bytes StringTableData(const std::vector<TextEntry>& entries, const Bytes& tail = {});
// Format code, entry count, then for each entry its language byte followed by text, 0, note, 0;
// the list ends with `endMarker` (3 or 0xA3).
Bytes PieMenuData(const std::vector<TextEntry>& entries, std::uint8_t endMarker = 3);
// Format code, instruction count, header words at data offsets 6 and 8, then 12-byte
// instructions.
Bytes BehaviourData(std::int16_t instructionCount, std::uint16_t header6, std::uint16_t header8,
                    const std::vector<std::array<std::uint8_t, 12>>& instructions);
// Format code, row count, then rows of eight little-endian words.
Bytes DrawGroupData(std::int16_t rowCount, const std::vector<std::array<std::int16_t, 8>>& rows);
struct Rgb {
    std::uint8_t red, green, blue;
};
// 16 unread bytes, then 256 colours of three bytes.
Bytes PaletteData(const std::vector<Rgb>& colors);
// Colour k of the sprite tests' palette: distinct for every k.
Rgb DistinctColour(int k);
// Their PALT body: version 1, 256 colours, 8 reserved bytes, DistinctColour(0..255).
Bytes DistinctColourPalette();
// A complete 24-bit Windows bitmap file; the pixel function gives the colour at (x, y).
Bytes BitmapFile(int width, int height, Rgb (*pixel)(int x, int y));
// An 8-bit run-length-encoded Windows bitmap with 256 grey colours whose pixel data is only the
// end mark: about 1 KB, whatever size its header claims.
Bytes RunLengthBitmap(std::int32_t width, std::int32_t height);

// --- Files -------------------------------------------------------------------------------

// A file in a fresh temporary folder, removed with the folder when the object goes away.
class TempArchive {
  public:
    explicit TempArchive(const Bytes& bytes, std::string_view name = "archive.iff");
    ~TempArchive();
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;

    const std::string& path() const { return path_; } // UTF-8, as the archive core takes it
    const std::filesystem::path& folder() const { return folder_; }
    Bytes contents() const;

  private:
    std::filesystem::path folder_;
    std::string path_;
};

std::filesystem::path MakeTempFolder();
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);
// The names (UTF-8) of what stands directly in a folder: what a failed write must not leave.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

} // namespace tessilor::testing
