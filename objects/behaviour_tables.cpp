/*
 * Decodes an object's small table chunks (BCON constants, TRCN constant labels, OBJf entry points,
 * TTAs string lists, TTAB interactions, SLOT slots, FWAV sound names and TPRP tree labels) and
 * reads their bodies from an archive. Most decoders walk a ByteCursor over one body, check each
 * stated count against the bytes left before reserving or looping, refuse short or unknown input
 * with a ChunkUnreadable reason, and record what follows the last field as trailingBytes. TTAB
 * marks versions it cannot lay out instead of refusing, and FWAV never refuses. ReadChunkBodies
 * and ReadChunkBodyAt fetch the bodies these decoders take, through ReadBody.
 */
#include "objects/behaviour_tables.h"

#include "iff/byte_cursor.h"
#include "iff/format_layout.h"

#include <algorithm>
#include <bit>

namespace tessilor {

namespace {

// Every refusal in this file carries ChunkUnreadable; only the reason text differs.
Failure Refused(std::string reason) {
    return Failure{ArchiveError::ChunkUnreadable, std::move(reason)};
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// Bytes not yet consumed, used both for the count checks before loops and for each result's
// trailingBytes.
std::size_t Remaining(const ByteCursor& cursor) {
    return cursor.size() - static_cast<std::size_t>(cursor.position());
}

// The float's bits come from a 32-bit read, so it follows the cursor's byte order like any integer
// field.
float TakeFloat(ByteCursor& cursor) {
    return std::bit_cast<float>(cursor.readU32());
}

// Leaves the code all zero when fewer than four bytes are left.
std::array<std::uint8_t, 4> TakeMagic(ByteCursor& cursor) {
    std::array<std::uint8_t, 4> magic{};
    if (const auto bytes = cursor.takeBytes(4))
        std::copy(bytes->begin(), bytes->end(), magic.begin());
    return magic;
}

std::string TextOf(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Text up to its NUL; the NUL is taken too. Nothing when no NUL is left in the body.
std::optional<std::string> TakeNulEnded(ByteCursor& cursor) {
    // Looks at every byte left without moving the cursor, so a failure leaves the position where
    // it was.
    const auto rest = cursor.bytesAt(cursor.position(), Remaining(cursor));
    if (!rest)
        return std::nullopt;
    const auto nul = std::find(rest->begin(), rest->end(), std::uint8_t{0});
    if (nul == rest->end())
        return std::nullopt;
    const auto length = static_cast<std::size_t>(nul - rest->begin());
    std::string text = TextOf(rest->first(length));
    // The extra byte steps over the NUL so the next read starts after it.
    cursor.skip(length + 1);
    return text;
}

// Text after a one-byte length.
std::optional<std::string> TakeByteLengthText(ByteCursor& cursor) {
    const auto length = cursor.takeByte();
    if (!length)
        return std::nullopt;
    // A failed take here leaves the length byte consumed; callers refuse the whole body in that
    // case.
    const auto bytes = cursor.takeBytes(*length);
    if (!bytes)
        return std::nullopt;
    return TextOf(*bytes);
}

// Text after a length of one byte below 128, else of two: the low seven bits first.
std::optional<std::string> TakeVariableLengthText(ByteCursor& cursor) {
    const auto first = cursor.takeByte();
    if (!first)
        return std::nullopt;
    std::size_t length = *first;
    if (*first >= 0x80) {
        const auto second = cursor.takeByte();
        if (!second)
            return std::nullopt;
        // For example 0x85 0x02 gives 5 + 2 × 128 = 261 bytes; a first byte of 0x7F alone gives
        // 127.
        length = (length & 0x7Fu) + std::size_t{*second} * 0x80u;
    }
    const auto bytes = cursor.takeBytes(length);
    if (!bytes)
        return std::nullopt;
    return TextOf(*bytes);
}

// The reserved word, the version and the reversed type code that begin OBJf, SLOT, TRCN, TPRP.
struct TableHeader {
    std::uint32_t reserved = 0;
    std::uint32_t version = 0;
    std::array<std::uint8_t, 4> magic{};
    std::uint32_t count = 0;
};

// Reads the 16-byte header and checks for failure once, after all four fields.
std::optional<TableHeader> TakeTableHeader(ByteCursor& cursor) {
    TableHeader header;
    header.reserved = cursor.readU32();
    header.version = cursor.readU32();
    header.magic = TakeMagic(cursor);
    header.count = cursor.readU32();
    if (cursor.failed())
        return std::nullopt;
    return header;
}

// Named by position; EntryPointName gives nullptr from index 30 on, past the last name.
constexpr const char* kEntryPointNames[] = {
    "init",
    "main",
    "load",
    "cleanup",
    "queue skipped",
    "allow intersection",
    "wall adjacency changed",
    "room changed",
    "dynamic multi-tile update",
    "placement",
    "pick-up",
    "user placement",
    "user pick-up",
    "level info request",
    "serving surface",
    "portal",
    "gardening",
    "wash hands",
    "prepare food",
    "cook food",
    "place on surface",
    "dispose",
    "eat",
    "pick up from slot",
    "wash dish",
    "eating surface",
    "sit",
    "stand",
    "clean",
    "repair",
};

// Indexed by bit number, so bits 0 to 10 have names and InteractionFlagName gives nullptr above.
constexpr const char* kInteractionFlagNames[] = {
    "allow visitors",    "joinable",         "run immediately",
    "allow consecutive", "not for children", "not for demo children",
    "not for adults",    "debug only",       "auto-select first",
    "allow cats",        "allow dogs",
};

// A motive list of more entries than this is no table of the game's (it has 16).
constexpr std::uint32_t kMostMotives = 64;
// 16 MiB (16 × 2^20 = 16777216 bytes), the largest body ReadBody will allocate.
constexpr std::uint64_t kLargestBody = 16u << 20;

} // namespace

// --- BCON ---------------------------------------------------------------------------------------

Result<Constants> DecodeConstants(std::span<const std::uint8_t> body) {
    // A BCON body is a count byte, a flags byte, then count signed 16-bit constants.
    ByteCursor cursor(body);
    const auto count = cursor.takeByte();
    const auto flags = cursor.takeByte();
    if (!count || !flags)
        return Refused("the body is too short for the count and the flags");
    // Checks the whole run from byte 2 before the loop, so the reads inside cannot run short; for
    // example 3 constants need 2 + 6 = 8 bytes.
    if (!cursor.contains(2, std::uint64_t{*count} * 2))
        return Refused(Number(*count) + " constants need " + Number(2 + 2u * *count) +
                       " bytes; the body holds " + Number(body.size()));
    Constants constants;
    constants.flags = *flags;
    constants.values.reserve(*count);
    for (unsigned i = 0; i < *count; ++i)
        constants.values.push_back(cursor.readI16());
    constants.trailingBytes = Remaining(cursor);
    return constants;
}

// --- TRCN ---------------------------------------------------------------------------------------

Result<ConstantLabels> DecodeConstantLabels(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    // Versions 0 and 1 hold NUL-ended texts, version 2 variable-length ones, and versions 1 and 2
    // add a five-byte range to each entry.
    const auto header = TakeTableHeader(cursor);
    if (!header)
        return Refused("the body is too short for its 16-byte header");
    if (header->version > 2)
        return Refused("version " + Number(header->version) +
                       " is not a label layout Tessilor knows (0 to 2)");
    // An entry takes at least its two numbers and two empty texts.
    if (header->count > Remaining(cursor) / 10)
        return Refused(Number(header->count) + " labels cannot fit in the " +
                       Number(Remaining(cursor)) + " bytes after the header");
    ConstantLabels labels;
    labels.version = header->version;
    labels.magic = header->magic;
    labels.entries.reserve(header->count);
    // Every text of an entry goes through this, so the version alone picks the text form for the
    // whole table.
    const auto takeText = [&](ByteCursor& c) -> std::optional<std::string> {
        if (labels.version >= 2)
            return TakeVariableLengthText(c);
        auto text = TakeNulEnded(c);
        // The game's tools pad some texts to an even length with a filler byte.
        if (text && c.byteAt(c.position()) == std::uint8_t{0xA3})
            c.skip(1);
        return text;
    };
    for (std::uint32_t i = 0; i < header->count; ++i) {
        ConstantLabel entry;
        entry.flags = cursor.readU32();
        entry.defaultValue = cursor.readU32();
        // When the two numbers already ran short, no text is taken and the entry is refused below.
        auto label = cursor.failed() ? std::nullopt : takeText(cursor);
        // The comment is taken only after the label, so a missing label never moves the cursor
        // further.
        auto comment = label ? takeText(cursor) : std::nullopt;
        if (!label || !comment)
            return Refused("label " + Number(i) + " runs past the end of the body");
        entry.label = std::move(*label);
        entry.comment = std::move(*comment);
        // The range is a flag byte and two signed 16-bit bounds, read only from version 1 on.
        if (labels.version >= 1) {
            entry.rangeEnforced = cursor.readByte();
            entry.minimum = cursor.readI16();
            entry.maximum = cursor.readI16();
            if (cursor.failed())
                return Refused("the range of label " + Number(i) +
                               " runs past the end of the body");
        }
        labels.entries.push_back(std::move(entry));
    }
    labels.trailingBytes = Remaining(cursor);
    return labels;
}

// --- OBJf ---------------------------------------------------------------------------------------

Result<FunctionTable> DecodeFunctionTable(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    const auto header = TakeTableHeader(cursor);
    if (!header)
        return Refused("the body is too short for its 16-byte header");
    // Each entry is two 16-bit words, so for example 10 entries need 16 + 40 = 56 bytes and the
    // loop below cannot run short.
    if (header->count > Remaining(cursor) / 4)
        return Refused(Number(header->count) + " entry points need " +
                       Number(16 + 4ull * header->count) + " bytes; the body holds " +
                       Number(body.size()));
    FunctionTable table;
    table.reserved = header->reserved;
    table.version = header->version;
    table.magic = header->magic;
    table.entries.reserve(header->count);
    for (std::uint32_t i = 0; i < header->count; ++i) {
        EntryPoint entry;
        // Stored guard first, then action, the reverse of TTAB's order.
        entry.guard = cursor.readU16();
        entry.action = cursor.readU16();
        table.entries.push_back(entry);
    }
    table.trailingBytes = Remaining(cursor);
    return table;
}

const char* EntryPointName(std::size_t index) {
    return index < std::size(kEntryPointNames) ? kEntryPointNames[index] : nullptr;
}

// --- TTAs ---------------------------------------------------------------------------------------

const ListedString* StringList::text(std::size_t index) const {
    // Counts only strings of language 0 or 1, so index picks among those; with languages 1, 2, 1
    // stored, text(1) gives the third string.
    std::size_t seen = 0;
    for (const ListedString& string : strings) {
        if (string.language != 0 && string.language != 1)
            continue;
        if (seen++ == index)
            return &string;
    }
    return nullptr;
}

Result<StringList> DecodeStringList(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    // Read signed, so the negative format codes compare as such in the switch.
    const auto format = cursor.takeI16();
    if (!format)
        return Refused("the body is too short for its format word");
    StringList list;
    list.format = *format;
    const auto ranPast = [](std::size_t i) {
        return Refused("string " + Number(i) + " runs past the end of the body");
    };
    // Every string takes at least one byte, so a count above the bytes left cannot be right.
    const auto tooMany = [&](std::uint64_t count) {
        return Refused(Number(count) + " strings cannot fit in the " + Number(Remaining(cursor)) +
                       " bytes after the count");
    };
    // Format 0 has one-byte-length texts, -1 NUL-ended texts, -2 a NUL-ended value and comment, -3
    // a language byte before them.
    switch (*format) {
    case 0:
    case -1:
    case -2:
    case -3: {
        const auto count = cursor.takeU16();
        if (!count)
            return Refused("the body is too short for its count");
        // Every string here takes at least one byte (a length byte or a NUL), which bounds the
        // reserve below.
        if (*count > Remaining(cursor))
            return tooMany(*count);
        list.strings.reserve(*count);
        for (std::size_t i = 0; i < *count; ++i) {
            ListedString string;
            std::optional<std::string> value;
            // Starts as an empty string so formats 0 and -1, which store no comment, pass the
            // check below.
            std::optional<std::string> comment = std::string();
            if (*format == 0) {
                value = TakeByteLengthText(cursor);
            } else if (*format == -1) {
                value = TakeNulEnded(cursor);
            } else {
                if (*format == -3) {
                    const auto language = cursor.takeByte();
                    if (!language)
                        return ranPast(i);
                    string.language = *language;
                }
                value = TakeNulEnded(cursor);
                // Taken only when the value was, so a short body is caught before a second read.
                comment = value ? TakeNulEnded(cursor) : std::nullopt;
            }
            if (!value || !comment)
                return ranPast(i);
            string.value = std::move(*value);
            string.comment = std::move(*comment);
            list.strings.push_back(std::move(string));
        }
        break;
    }
    case -4: {
        // Format -4 holds a set count, then per set a 16-bit count of entries with a language byte
        // and two variable-length texts.
        const auto sets = cursor.takeByte();
        if (!sets)
            return Refused("the body is too short for its set count");
        for (unsigned set = 0; set < *sets; ++set) {
            const auto count = cursor.takeU16();
            if (!count)
                return Refused("language set " + Number(set) + " runs past the end of the body");
            // An entry takes a language byte and two lengths.
            if (*count > Remaining(cursor) / 3)
                return tooMany(*count);
            for (std::size_t i = 0; i < *count; ++i) {
                ListedString string;
                const auto language = cursor.takeByte();
                // Each step runs only when the one before succeeded, so a missing comment means
                // one of the three reads failed.
                auto value = language ? TakeVariableLengthText(cursor) : std::nullopt;
                auto comment = value ? TakeVariableLengthText(cursor) : std::nullopt;
                // Numbered across all sets, so the reason names the string's place in the whole
                // list.
                if (!comment)
                    return ranPast(list.strings.size());
                // Stored one above the byte, so language 0 becomes 1 and still counts for text();
                // a byte of 255 wraps to 0.
                string.language = static_cast<std::uint8_t>(*language + 1);
                string.value = std::move(*value);
                string.comment = std::move(*comment);
                list.strings.push_back(std::move(string));
            }
        }
        break;
    }
    default: {
        // The old form without a format word: a big-endian count, then length-prefixed strings.
        ByteCursor old(body, ByteOrder::Big);
        // The new cursor starts at byte 0, so the two bytes just read as the format word are read
        // again as a big-endian count; 00 05 gives 5.
        const auto count = old.takeU16();
        // Set before the check; on refusal the list is discarded anyway.
        list.format = 1;
        if (!count || *count > Remaining(old))
            return Refused("the format word " + std::to_string(*format) +
                           " is none Tessilor knows, and the body is no list without one");
        list.strings.reserve(*count);
        for (std::size_t i = 0; i < *count; ++i) {
            auto value = TakeByteLengthText(old);
            if (!value)
                return ranPast(i);
            // Language 1, so text() reaches every string of this form.
            list.strings.push_back({1, std::move(*value), {}});
        }
        list.trailingBytes = Remaining(old);
        return list;
    }
    }
    list.trailingBytes = Remaining(cursor);
    return list;
}

// --- TTAB ---------------------------------------------------------------------------------------

Result<InteractionTable> DecodeInteractionTable(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    InteractionTable table;
    // A TTAB body opens with a 16-bit interaction count and a 16-bit version.
    const auto count = cursor.takeU16();
    if (!count)
        return Refused("the body is too short for its count");
    table.count = *count;
    const auto version = cursor.takeU16();
    if (!version) {
        // A table without interactions may end after its count.
        if (table.count == 0) {
            table.decoded = true;
            return table;
        }
        return Refused("the body is too short for its version");
    }
    table.version = *version;
    // Such tables come back with decoded left false and the reason in notDecoded rather than as a
    // refusal, so the caller still gets the count and version.
    if (table.version < 4 || table.version > 8) {
        table.notDecoded =
            table.version >= 9 && table.version <= 11
                ? "version " + Number(table.version) +
                      " is the later online variant's; its interactions are listed raw"
                : "version " + Number(table.version) +
                      " is not an interaction layout Tessilor knows (4 to 8)";
        // Everything after the four header bytes, which the caller can list raw.
        table.trailingBytes = Remaining(cursor);
        return table;
    }
    // Versions 7 and 8 add a 32-bit attenuation code to each interaction (28 fixed bytes become
    // 32) and a minimum and personality word to each motive (2 bytes become 6).
    const bool extended = table.version >= 7;
    const std::size_t fixedSize = extended ? 32 : 28;
    const std::size_t motiveSize = extended ? 6 : 2;
    // Guards the reserve; the motive lists are checked one by one below.
    if (table.count > Remaining(cursor) / fixedSize)
        return Refused(Number(table.count) + " interactions cannot fit in the " +
                       Number(Remaining(cursor)) + " bytes after the header");
    table.interactions.reserve(table.count);
    for (std::size_t i = 0; i < table.count; ++i) {
        Interaction interaction;
        interaction.action = cursor.readU16();
        interaction.guard = cursor.readU16();
        const std::uint32_t motives = cursor.readU32();
        interaction.flags = cursor.readU32();
        interaction.textIndex = cursor.readU32();
        if (extended)
            interaction.attenuationCode = cursor.readU32();
        interaction.attenuationValue = TakeFloat(cursor);
        interaction.autonomyThreshold = cursor.readU32();
        interaction.joiningIndex = cursor.readI32();
        if (cursor.failed())
            return Refused("interaction " + Number(i) + " runs past the end of the body");
        // Refused before the per-motive check so a huge count never reaches the reserve.
        if (motives > kMostMotives)
            return Refused("interaction " + Number(i) + " lists " + Number(motives) +
                           " motives; a table lists at most 64");
        // For example 3 extended motives need 18 bytes after the fixed fields.
        if (motives > Remaining(cursor) / motiveSize)
            return Refused("the motives of interaction " + Number(i) +
                           " run past the end of the body");
        interaction.motives.reserve(motives);
        for (std::uint32_t m = 0; m < motives; ++m) {
            MotiveAdvertisement advertisement;
            if (extended)
                advertisement.minimum = cursor.readI16();
            advertisement.value = cursor.readI16();
            if (extended)
                advertisement.personality = cursor.readU16();
            interaction.motives.push_back(advertisement);
        }
        table.interactions.push_back(std::move(interaction));
    }
    table.decoded = true;
    table.trailingBytes = Remaining(cursor);
    return table;
}

std::array<std::int32_t, 2> AdvertisedRange(const MotiveAdvertisement& advertisement,
                                            MotiveValueReading reading) {
    // With minimum 10 and value 20, Maximum reading gives 10 to 20 and the other reading 10 to 30.
    const std::int32_t minimum = advertisement.minimum;
    const std::int32_t value = advertisement.value;
    if (reading == MotiveValueReading::Maximum)
        return {minimum, value};
    // A zero value with a positive minimum reads as 0 up to the minimum: minimum 15 gives 0 to 15.
    if (value == 0 && minimum > 0)
        return {0, minimum};
    return {minimum, minimum + value};
}

const char* InteractionFlagName(unsigned bit) {
    return bit < std::size(kInteractionFlagNames) ? kInteractionFlagNames[bit] : nullptr;
}

// --- SLOT ---------------------------------------------------------------------------------------

std::size_t SlotRecordSize(std::uint32_t version) {
    // Bytes per slot for each version the decoder reads; 20 are added at 6 and 4 at each of 7 to
    // 10. 0 marks a version refused, 5 among them.
    switch (version) {
    case 4:
        return 34;
    case 6:
        return 54;
    case 7:
        return 58;
    case 8:
        return 62;
    case 9:
        return 66;
    case 10:
        return 70;
    default:
        return 0;
    }
}

Result<SlotTable> DecodeSlotTable(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    const auto header = TakeTableHeader(cursor);
    if (!header)
        return Refused("the body is too short for its 16-byte header");
    const std::size_t recordSize = SlotRecordSize(header->version);
    if (recordSize == 0)
        return Refused("version " + Number(header->version) +
                       " is not a slot layout Tessilor knows (4, 6 to 10)");
    // Checking the count against the record size up front means no read in the loop can run short,
    // so the loop does not test for failure.
    if (header->count > Remaining(cursor) / recordSize)
        return Refused(Number(header->count) + " slots of " + Number(recordSize) +
                       " bytes cannot fit in the " + Number(Remaining(cursor)) +
                       " bytes after the header");
    SlotTable table;
    table.reserved = header->reserved;
    table.version = header->version;
    table.magic = header->magic;
    table.slots.reserve(header->count);
    const std::uint32_t v = header->version;
    for (std::uint32_t i = 0; i < header->count; ++i) {
        Slot slot;
        slot.type = cursor.readU16();
        for (float& coordinate : slot.offset)
            coordinate = TakeFloat(cursor);
        slot.standing = cursor.readI32();
        slot.sitting = cursor.readI32();
        slot.ground = cursor.readI32();
        slot.routingFlags = cursor.readI32();
        slot.snapTarget = cursor.readI32();
        // Each version keeps the fields of the one before and appends to them, matching the sizes
        // above.
        if (v >= 6) {
            slot.minProximity = cursor.readI32();
            slot.maxProximity = cursor.readI32();
            slot.optimalProximity = cursor.readI32();
            slot.maxSize = cursor.readI32();
            slot.unknown = cursor.readI32();
        }
        if (v >= 7)
            slot.gradient = TakeFloat(cursor);
        if (v >= 8)
            slot.height = cursor.readI32();
        if (v >= 9)
            slot.facing = cursor.readI32();
        if (v >= 10)
            slot.resolution = cursor.readI32();
        table.slots.push_back(slot);
    }
    table.trailingBytes = Remaining(cursor);
    return table;
}

// --- FWAV ---------------------------------------------------------------------------------------

SoundEvent DecodeSoundEvent(std::span<const std::uint8_t> body) {
    SoundEvent event;
    // The name is everything before the first NUL, or the whole body when there is none; "abc",
    // NUL, "xy" gives "abc", terminated, with 2 trailing bytes.
    const auto nul = std::find(body.begin(), body.end(), std::uint8_t{0});
    event.name = TextOf(body.first(static_cast<std::size_t>(nul - body.begin())));
    event.terminated = nul != body.end();
    // The 1 leaves out the NUL itself; an empty or unterminated body gives 0.
    event.trailingBytes = event.terminated ? static_cast<std::size_t>(body.end() - nul) - 1 : 0;
    return event;
}

// --- TPRP ---------------------------------------------------------------------------------------

Result<TreeLabels> DecodeTreeLabels(std::span<const std::uint8_t> body) {
    ByteCursor cursor(body);
    // The first 32-bit word is read and dropped.
    cursor.readI32();
    TreeLabels labels;
    labels.version = cursor.readI32();
    labels.magic = TakeMagic(cursor);
    const std::int32_t parameters = cursor.readI32();
    const std::int32_t locals = cursor.readI32();
    // One check covers all five header words, 20 bytes in all.
    if (cursor.failed())
        return Refused("the body is too short for its 20-byte header");
    // Counts are read signed, so negative ones are refused before any arithmetic or reserve.
    if (parameters < 0 || locals < 0)
        return Refused("the counts " + std::to_string(parameters) + " and " +
                       std::to_string(locals) + " are not counts");
    // Every name takes at least one byte, every parameter a flag byte besides.
    const std::uint64_t least =
        2ull * static_cast<std::uint64_t>(parameters) + static_cast<std::uint64_t>(locals);
    // For example 3 parameters and 2 locals need at least 2 × 3 + 2 = 8 bytes.
    if (least > Remaining(cursor))
        return Refused(std::to_string(parameters) + " parameter and " + std::to_string(locals) +
                       " local names cannot fit in the " + Number(Remaining(cursor)) +
                       " bytes after the header");
    const auto takeName = [&]() {
        // Version 5 stores one-byte-length names; every other version NUL-ended ones.
        return labels.version == 5 ? TakeByteLengthText(cursor) : TakeNulEnded(cursor);
    };
    labels.parameters.reserve(static_cast<std::size_t>(parameters));
    labels.locals.reserve(static_cast<std::size_t>(locals));
    // One run of names, the first `parameters` of them parameters and the rest locals.
    for (std::int32_t i = 0; i < parameters + locals; ++i) {
        auto name = takeName();
        if (!name)
            return Refused("name " + std::to_string(i) + " runs past the end of the body");
        (i < parameters ? labels.parameters : labels.locals).push_back(std::move(*name));
    }
    // One flag byte per parameter follows all the names.
    const auto flags = cursor.takeBytes(static_cast<std::uint64_t>(parameters));
    if (!flags)
        return Refused("the parameters' flag bytes run past the end of the body");
    labels.parameterFlags.assign(flags->begin(), flags->end());
    // Version 3 adds one 32-bit word after the flags and version 4 a second.
    if (labels.version >= 3)
        labels.unknown3 = cursor.readI32();
    if (labels.version >= 4)
        labels.unknown4 = cursor.readI32();
    if (cursor.failed())
        return Refused("the fields after the flag bytes run past the end of the body");
    labels.trailingBytes = Remaining(cursor);
    return labels;
}

// --- Chunks of a type ---------------------------------------------------------------------------

namespace {

Result<std::vector<std::uint8_t>> ReadBody(ArchiveFile& file, const WalkedChunk& chunk) {
    // Names the chunk by type, ID and file offset in every refusal.
    const std::string where =
        chunk.code.text() + " " + Number(chunk.id) + " at " + Number(chunk.offset);
    if (chunk.size < kChunkHeaderSize)
        return Refused(where + " is shorter than its own header");
    // The stored size counts the chunk header, so the body is what remains after it.
    const std::uint64_t length = chunk.size - kChunkHeaderSize;
    if (length > kLargestBody)
        return Refused(where + " holds " + Number(length) +
                       " bytes, more than such a table can need");
    // Checked before allocating, so a size beyond the file refuses without reading.
    if (!file.contains(chunk.offset + kChunkHeaderSize, length))
        return Refused(where + " runs past the end of the file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!file.read(chunk.offset + kChunkHeaderSize, bytes.size(), bytes.data()))
        return Refused(where + " could not be read");
    return bytes;
}

} // namespace

Result<std::vector<ChunkBody>> ReadChunkBodies(ArchiveFile& file, const ChunkWalk& walk,
                                               const ChunkCode& type) {
    std::vector<ChunkBody> bodies;
    // Keeps only chunks of the asked type, in the walk's order.
    for (const WalkedChunk& chunk : walk.chunks) {
        if (!(chunk.code == type))
            continue;
        auto bytes = ReadBody(file, chunk);
        // The first unreadable body ends the whole call; no partial list is returned.
        if (!bytes)
            return bytes.failure();
        bodies.push_back({chunk, std::move(bytes).value()});
    }
    return bodies;
}

Result<ChunkBody> ReadChunkBodyAt(ArchiveFile& file, std::uint64_t offset, const ChunkCode& type) {
    std::uint8_t code[4];
    // The header is a four-byte type code, a big-endian 32-bit size at +4 and a big-endian 16-bit
    // ID at +8.
    const auto size = file.u32be(offset + 4);
    const auto id = file.u16be(offset + 8);
    if (!file.read(offset, 4, code) || !size || !id)
        return Refused("no chunk header lies at " + Number(offset));
    WalkedChunk chunk;
    chunk.offset = offset;
    chunk.code = ChunkCode(code[0], code[1], code[2], code[3]);
    chunk.size = *size;
    chunk.id = *id;
    // The type is compared only after the whole header is read, so a short file refuses as no
    // header at all.
    if (!(chunk.code == type))
        return Refused("the chunk at " + Number(offset) + " is no " + type.text() + " chunk");
    auto bytes = ReadBody(file, chunk);
    if (!bytes)
        return bytes.failure();
    return ChunkBody{chunk, std::move(bytes).value()};
}

} // namespace tessilor
