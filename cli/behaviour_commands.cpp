// bhav, functions, constants, interactions and slots: an object's tree code and its tables.

#include "cli/cli_support.h"
#include "iff/chunk_walk.h"
#include "objects/behaviour_code.h"
#include "objects/behaviour_tables.h"
#include "viewers/behaviours.h"

#include <cmath>
#include <map>
#include <utility>

namespace tessilor::cli {

namespace {

// Reports the failure as a file error with the path it concerns and returns the status that `Fail`
// gives, so a command can return this call's value directly.
int FileFailure(const Failure& failure, const std::string& path) {
    return Fail(kFileError, DescribeFailure(failure, path));
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    return HexCell(bytes.data(), bytes.size());
}

// A float as a JSON number; one that is no number (NaN, infinite) as null.
Json Decimal(float value) {
    // JSON has no NaN or infinity, so such a value prints as null instead of as a number no reader
    // could parse.
    if (!std::isfinite(value))
        return Json();
    return Json(static_cast<double>(value));
}

// The archive's own trees and the names the map gives them, for the calls and entry points.
using TreeNames = std::map<std::uint16_t, std::string>;

// The key is the catalog entry's ID cut to 16 bits, the width of a tree ID in an instruction or
// table. On a duplicate ID, `emplace` keeps the first entry's name and ignores the later ones.
TreeNames NamesOfTrees(const ChunkCatalog& catalog) {
    TreeNames names;
    for (const ChunkEntry& entry : catalog.bhav.entries)
        names.emplace(static_cast<std::uint16_t>(entry.id), entry.name);
    return names;
}

// A tree ID: its kind by its range, and the name of the archive's tree of that ID when it has
// one. 0 is no tree.
Json TreeDocument(std::uint16_t id, const TreeNames& names) {
    // A zero guard or action in a table means no tree, so it prints as null rather than as an
    // object with ID 0.
    if (id == 0)
        return Json();
    // The kind comes from the ID's range alone. The name is null when the archive's own BHAV
    // catalog has no tree of that ID.
    const auto named = names.find(id);
    return Json::object()
        .set("id", int{id})
        .set("kind", TreeKindName(KindOfTree(id)))
        .set("name", named == names.end() ? Json() : Json(Text(named->second)));
}

// These are the fields that open every table's document, whether or not its chunk decodes.
Json ChunkHeaderFields(const WalkedChunk& chunk) {
    return Json::object()
        .set("offset", chunk.offset)
        .set("id", int{chunk.id})
        .set("label", Text(chunk.label));
}

// The four magic bytes are shown as text in the order in which they are stored.
Json Magic(const std::array<std::uint8_t, 4>& magic) {
    return Text(std::string(magic.begin(), magic.end()));
}

// The archive opened and walked for the chunks of the tables, which have no catalog table.
struct WalkedArchive {
    // `scanned` holds the catalog and the resolved path, `file` is the open handle that every
    // chunk read goes through, and `walk` is that file's chunk walk.
    ScannedArchive scanned;
    ArchiveFile file;
    ChunkWalk walk;
};

// `archive` is present only when `status` is `kDone`; otherwise the failure has already been
// reported and `status` is its exit code.
struct WalkRequest {
    std::optional<WalkedArchive> archive;
    int status = kDone;
};

// `LoadArchive` reports its own failures, so its status is passed on as it stands. The file is
// then opened and walked for the chunks that the catalog does not index.
WalkRequest LoadWalkedArchive(const std::string& path) {
    LoadResult loaded = LoadArchive(path);
    if (!loaded.archive)
        return {std::nullopt, loaded.status};
    // The file is opened at the path that `LoadArchive` resolved, not at the argument as typed.
    auto opened = ArchiveFile::Open(loaded.archive->path);
    if (!opened)
        return {std::nullopt, FileFailure(opened.failure(), loaded.archive->path)};
    ChunkWalk walk = WalkArchive(opened.value());
    return {WalkedArchive{std::move(*loaded.archive), std::move(opened).value(), std::move(walk)},
            kDone};
}

// The bodies of one type; a failure has been reported when there are none.
std::optional<std::vector<ChunkBody>> Bodies(WalkedArchive& archive, const ChunkCode& type,
                                             int& status) {
    // The result covers every chunk of the type that the walk found. A failed read fails the whole
    // set, and the caller gets the status through `status`.
    auto bodies = ReadChunkBodies(archive.file, archive.walk, type);
    if (!bodies) {
        status = FileFailure(bodies.failure(), archive.scanned.path);
        return std::nullopt;
    }
    return std::move(bodies).value();
}

// A table's document, or the reason its chunk could not be decoded.
template <class T, class Describe>
Json TableDocument(const ChunkBody& body, const Result<T>& decoded, Describe describe) {
    // On a decode failure, the reason and the chunk's raw bytes are printed instead, and
    // `describe` is never called. That way one bad chunk does not hide the tables of the others.
    Json document = ChunkHeaderFields(body.chunk);
    if (!decoded) {
        document.set("problem", decoded.failure().reason).set("hex", Hex(body.bytes));
        return document;
    }
    describe(document, decoded.value());
    return document;
}

// --- bhav ---------------------------------------------------------------------------------------

Json HeaderDocument(const BehaviourHeader& header) {
    // These fields are printed for every header version. The ones after them depend on the
    // version.
    Json document = Json::object()
                        .set("version", int{header.version})
                        .set("instructionCount", header.instructionCount)
                        .set("countsStored", header.countsStored)
                        .set("treeType", int{header.treeType})
                        .set("arguments", int{header.arguments})
                        .set("locals", int{header.locals});
    // Version 0x8002 adds four fields and version 0x8003 adds the flags. Any other version gets
    // neither, but always gets the raw header bytes as hex.
    if (header.version == 0x8002)
        document.set("byte7", int{header.byte7})
            .set("treeVersion", std::int64_t{header.treeVersion})
            .set("localsWord", int{header.localsWord})
            .set("treeVersionWord", int{header.treeVersionWord});
    if (header.version == 0x8003)
        document.set("flags", int{header.flags});
    document.set("hex", Hex(header.bytes));
    return document;
}

// The archive's sound events by chunk ID, for the sound primitive's operand.
std::map<std::uint16_t, std::string> SoundEvents(ArchiveFile& file, const ChunkWalk& walk) {
    // If the FWAV chunks cannot be read, the map is left empty rather than failing the command:
    // sound names only make the listing richer. On duplicate chunk IDs, the first event's name is
    // kept.
    std::map<std::uint16_t, std::string> events;
    const auto bodies = ReadChunkBodies(file, walk, ChunkCode("FWAV"));
    if (bodies)
        for (const ChunkBody& body : bodies.value())
            events.emplace(body.chunk.id, DecodeSoundEvent(body.bytes).name);
    return events;
}

// This is the opcode whose first operand field `InstructionDocument` looks up among the archive's
// sound events.
constexpr std::uint16_t kPlaySound = 23;

// Each instruction gets its raw operand bytes as hex in every case. The decoded fields and
// expression are added only as far as `DescribeOperand` knows the opcode's layout.
Json InstructionDocument(std::size_t index, const Instruction& instruction, const TreeNames& names,
                         const std::map<std::uint16_t, std::string>& sounds) {
    // An opcode outside the primitive range names a tree to call, so the opcode itself is looked
    // up as a tree ID.
    const bool call = KindOfTree(instruction.opcode) != TreeKind::Primitive;
    OperandMeaning meaning = DescribeOperand(instruction);
    // The sound event's name, when this archive holds it (else the global archive does).
    if (instruction.opcode == kPlaySound && !meaning.fields.empty()) {
        // The first field's value is cut to 16 bits and used as an FWAV chunk ID. If no such chunk
        // is found, the meaning that `DescribeOperand` gave is kept.
        const auto sound = sounds.find(static_cast<std::uint16_t>(meaning.fields[0].value));
        if (sound != sounds.end())
            meaning.fields[0].meaning = Text(sound->second);
    }
    Json operands;
    // When the layout is unknown, the operands are null rather than an empty array. This tells "no
    // fields" apart from "fields not understood".
    if (meaning.layoutKnown) {
        operands = Json::array();
        for (const OperandField& field : meaning.fields)
            operands.push(
                Json::object()
                    .set("name", field.name)
                    .set("value", field.value)
                    .set("meaning", field.meaning.empty() ? Json() : Json(field.meaning)));
    }
    // The branch targets appear twice: as raw values and as `DescribeTarget`'s reading of them.
    return Json::object()
        .set("index", static_cast<std::uint64_t>(index))
        .set("opcode", int{instruction.opcode})
        .set("name", OpcodeText(instruction.opcode))
        .set("call", call ? TreeDocument(instruction.opcode, names) : Json())
        .set("true", int{instruction.onTrue.value})
        .set("trueGoesTo", DescribeTarget(instruction.onTrue))
        .set("false", int{instruction.onFalse.value})
        .set("falseGoesTo", DescribeTarget(instruction.onFalse))
        .set("operandHex", Hex(instruction.operand))
        .set("expression", meaning.expression.empty() ? Json() : Json(meaning.expression))
        .set("operands", std::move(operands));
}

// Each label goes through `Text`, as every other name from the archive does.
Json Texts(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const std::string& text : texts)
        array.push(Text(text));
    return array;
}

// The labels of the tree's parameters and locals, from the TPRP chunk of its ID.
Json LabelsDocument(ArchiveFile& file, const ChunkWalk& walk, std::uint16_t id) {
    // The chunks are searched in walk order and the first TPRP chunk with the tree's ID is used. A
    // read or decode failure gives an object with only `problem`. With no such chunk, the labels
    // are null.
    for (const WalkedChunk& chunk : walk.chunks) {
        if (!(chunk.code == ChunkCode("TPRP")) || chunk.id != id)
            continue;
        auto body = ReadChunkBodyAt(file, chunk.offset, ChunkCode("TPRP"));
        if (!body)
            return Json::object().set("problem", body.failure().reason);
        const auto labels = DecodeTreeLabels(body->bytes);
        if (!labels)
            return Json::object().set("problem", labels.failure().reason);
        return Json::object()
            .set("parameters", Texts(labels->parameters))
            .set("locals", Texts(labels->locals));
    }
    return Json();
}

} // namespace

// The chunk is read twice. `ReadBehaviour` gives the three-column listing from the catalog, then
// the same catalog entry's offset is read again and decoded into instructions. A decode failure
// still prints the listing and exits with `kDone`.
int BhavCommand(const Arguments& arguments) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    // `ParseIndex` reports a bad index itself; only the exit status is returned here.
    const auto index = ParseIndex(arguments.index, archive.catalog.bhav, "BHAV");
    if (!index)
        return kUsageError;
    auto listing = ReadBehaviour(archive.path, archive.catalog, *index);
    if (!listing)
        return FileFailure(listing.failure(), archive.path);
    Json cells = Json::array();
    // Each listing row becomes an array of its first three cells.
    for (const auto& row : listing->cells)
        cells.push(Json(Json::Array{row[0], row[1], row[2]}));
    Json document = Json::object()
                        .set("instructionCount", int{listing->instructionCount})
                        .set("header6Hex", listing->header6Hex)
                        .set("header8Hex", listing->header8Hex)
                        .set("cells", std::move(cells));

    // The same chunk decoded: what each instruction does.
    auto opened = ArchiveFile::Open(archive.path);
    if (!opened)
        return FileFailure(opened.failure(), archive.path);
    ArchiveFile& file = opened.value();
    // The index is the one `ParseIndex` accepted for this same BHAV table, so it selects the entry
    // that the listing above described.
    const ChunkEntry& entry = archive.catalog.bhav.entries[static_cast<std::size_t>(*index)];
    auto body = ReadChunkBodyAt(file, entry.offset, ChunkCode("BHAV"));
    // The listing is already built, so a chunk that cannot be read still prints, with null header
    // and instructions and the reason.
    if (!body) {
        Print(document.set("header", Json())
                  .set("instructions", Json())
                  .set("problem", body.failure().reason));
        return kDone;
    }
    const auto code = DecodeBehaviour(body->bytes);
    if (!code) {
        Print(document.set("header", Json())
                  .set("instructions", Json())
                  .set("problem", code.failure().reason));
        return kDone;
    }
    // The tree names, walk and sound events are gathered only once the code has decoded, since
    // only the instructions use them.
    const TreeNames names = NamesOfTrees(archive.catalog);
    const ChunkWalk walk = WalkArchive(file);
    const auto sounds = SoundEvents(file, walk);
    Json instructions = Json::array();
    for (std::size_t i = 0; i < code->instructions.size(); ++i)
        instructions.push(InstructionDocument(i, code->instructions[i], names, sounds));
    // `problem` is set to null on success, so the key is present in every output.
    Print(document.set("header", HeaderDocument(code->header))
              .set("instructions", std::move(instructions))
              .set("labels", LabelsDocument(file, walk, body->chunk.id))
              .set("problem", Json()));
    return kDone;
}

// --- functions ----------------------------------------------------------------------------------

int FunctionsCommand(const Arguments& arguments) {
    // Every OBJf chunk that the walk finds is decoded, listed or not, and each becomes one table
    // document.
    WalkRequest request = LoadWalkedArchive(arguments.file);
    if (!request.archive)
        return request.status;
    WalkedArchive& archive = *request.archive;
    // With INDEX, only the table of that object: the OBJf chunk of its OBJD's ID.
    std::optional<std::uint16_t> objectId;
    // Without INDEX, every OBJf table is printed.
    if (!arguments.index.empty()) {
        const auto index = ParseIndex(arguments.index, archive.scanned.catalog.objd, "OBJD");
        if (!index)
            return kUsageError;
        // The OBJD's ID is cut to 16 bits to match the width of the walked chunks' IDs.
        objectId = static_cast<std::uint16_t>(
            archive.scanned.catalog.objd.entries[static_cast<std::size_t>(*index)].id);
    }
    int status = kDone;
    const auto bodies = Bodies(archive, ChunkCode("OBJf"), status);
    if (!bodies)
        return status;
    const TreeNames names = NamesOfTrees(archive.scanned.catalog);
    Json tables = Json::array();
    for (const ChunkBody& body : *bodies) {
        // If no OBJf chunk has the object's ID, an empty array is printed and the command still
        // succeeds.
        if (objectId && body.chunk.id != *objectId)
            continue;
        tables.push(TableDocument(
            body, DecodeFunctionTable(body.bytes), [&](Json& document, const FunctionTable& table) {
                Json entries = Json::array();
                for (std::size_t i = 0; i < table.entries.size(); ++i) {
                    // Past the named entry points, the name is null; the entry is still printed
                    // with its index.
                    const char* name = EntryPointName(i);
                    entries.push(Json::object()
                                     .set("index", static_cast<std::uint64_t>(i))
                                     .set("entryPoint", name ? Json(name) : Json())
                                     .set("guard", TreeDocument(table.entries[i].guard, names))
                                     .set("action", TreeDocument(table.entries[i].action, names)));
                }
                document.set("version", table.version)
                    .set("magic", Magic(table.magic))
                    .set("entries", std::move(entries));
            }));
    }
    Print(tables);
    return kDone;
}

// --- constants ----------------------------------------------------------------------------------

int ConstantsCommand(const Arguments& arguments) {
    // Both BCON and TRCN chunks must be readable. If either read fails, the command fails before
    // anything is printed.
    WalkRequest request = LoadWalkedArchive(arguments.file);
    if (!request.archive)
        return request.status;
    WalkedArchive& archive = *request.archive;
    int status = kDone;
    const auto constants = Bodies(archive, ChunkCode("BCON"), status);
    if (!constants)
        return status;
    const auto labelChunks = Bodies(archive, ChunkCode("TRCN"), status);
    if (!labelChunks)
        return status;
    Json tables = Json::array();
    for (const ChunkBody& body : *constants) {
        // The labels of the TRCN chunk of the same ID, when it has one that decodes.
        std::optional<Result<ConstantLabels>> labels;
        // Only the first TRCN with the BCON's ID is decoded, because `!labels` stops the search.
        // If that chunk fails to decode, a later one with the same ID is not tried, and
        // `labelProblem` gives the reason.
        for (const ChunkBody& labelChunk : *labelChunks)
            if (labelChunk.chunk.id == body.chunk.id && !labels)
                labels = DecodeConstantLabels(labelChunk.bytes);
        tables.push(TableDocument(
            body, DecodeConstants(body.bytes), [&](Json& document, const Constants& table) {
                // Labels are used only when they decoded. A failed decode prints the constants
                // unlabelled.
                const bool labelled = labels && labels->ok();
                Json values = Json::array();
                for (std::size_t i = 0; i < table.values.size(); ++i) {
                    Json value = Json::object()
                                     .set("index", static_cast<std::uint64_t>(i))
                                     .set("value", int{table.values[i]});
                    // Constants and labels pair up by index. For example, with 5 constants and 3
                    // labels, constants 3 and 4 get null label, comment and range.
                    const ConstantLabel* label = labelled && i < labels->value().entries.size()
                                                     ? &labels->value().entries[i]
                                                     : nullptr;
                    // The range and `rangeEnforced` print only when the label carries the
                    // enforcement field; any nonzero value reads as true.
                    value.set("label", label ? Json(Text(label->label)) : Json())
                        .set("comment", label ? Json(Text(label->comment)) : Json())
                        .set("range",
                             label && label->rangeEnforced
                                 ? Json(Json::Array{int{label->minimum}, int{label->maximum}})
                                 : Json())
                        .set("rangeEnforced", label && label->rangeEnforced
                                                  ? Json(*label->rangeEnforced != 0)
                                                  : Json());
                    values.push(std::move(value));
                }
                document.set("flags", int{table.flags}).set("constants", std::move(values));
                // Labels beyond the constants are shown too: they are advisory.
                Json extra = Json::array();
                // Labels past the last constant are listed by name. For example, with 3 constants
                // and 5 labels, labels 3 and 4 go here.
                if (labelled)
                    for (std::size_t i = table.values.size(); i < labels->value().entries.size();
                         ++i)
                        extra.push(Text(labels->value().entries[i].label));
                // `labelProblem` is null both when no TRCN matches and when one decoded; only a
                // failed decode sets it.
                document.set("labelsWithoutConstant", std::move(extra))
                    .set("labelProblem",
                         labels && !labels->ok() ? Json(labels->failure().reason) : Json());
            }));
    }
    Print(tables);
    return kDone;
}

// --- interactions -------------------------------------------------------------------------------

namespace {

// Set bits are read from bit 0 up to bit 31. A bit with no known name prints as "bit N". For
// example, flags 0x5 give the names of bits 0 and 2.
Json FlagNames(std::uint32_t flags) {
    Json names = Json::array();
    for (unsigned bit = 0; bit < 32; ++bit) {
        if ((flags >> bit & 1u) == 0)
            continue;
        const char* name = InteractionFlagName(bit);
        names.push(name ? std::string(name) : "bit " + std::to_string(bit));
    }
    return names;
}

// Without a decoded text list, or when the text index is out of its range, the text prints as
// "(missing)" rather than null.
Json InteractionDocument(const Interaction& interaction, const StringList* texts,
                         const TreeNames& names) {
    const ListedString* text = texts ? texts->text(interaction.textIndex) : nullptr;
    Json motives = Json::array();
    for (std::size_t m = 0; m < interaction.motives.size(); ++m) {
        const MotiveAdvertisement& ad = interaction.motives[m];
        // The motive number is kept as the table index `m`, so the numbers stay those of the table
        // even when skipped motives leave gaps.
        if (ad.minimum == 0 && ad.value == 0 && ad.personality == 0)
            continue; // the motive is not advertised
        const char* motive = MotiveName(static_cast<unsigned>(m));
        // Each advertisement's range is given in both readings, the default one and as a delta,
        // since the listing does not choose between them.
        const auto range = AdvertisedRange(ad);
        const auto delta = AdvertisedRange(ad, MotiveValueReading::Delta);
        motives.push(Json::object()
                         .set("motive", static_cast<std::uint64_t>(m))
                         .set("name", motive ? Json(motive) : Json())
                         .set("minimum", int{ad.minimum})
                         .set("value", int{ad.value})
                         .set("personality", int{ad.personality})
                         .set("range", Json(Json::Array{range[0], range[1]}))
                         .set("rangeAsDelta", Json(Json::Array{delta[0], delta[1]})));
    }
    return Json::object()
        .set("textIndex", interaction.textIndex)
        .set("text", text ? Json(Text(text->value)) : Json("(missing)"))
        .set("action", TreeDocument(interaction.action, names))
        .set("guard", TreeDocument(interaction.guard, names))
        .set("flags", interaction.flags)
        .set("flagNames", FlagNames(interaction.flags))
        .set("attenuationCode",
             interaction.attenuationCode ? Json(*interaction.attenuationCode) : Json())
        .set("attenuationValue", Decimal(interaction.attenuationValue))
        .set("autonomyThreshold", interaction.autonomyThreshold)
        .set("joiningIndex", std::int64_t{interaction.joiningIndex})
        .set("motiveCount", static_cast<std::uint64_t>(interaction.motives.size()))
        .set("advertisements", std::move(motives));
}

} // namespace

// Each TTAB table is paired by ID with a TTAs text list. Both chunk types must be readable, or the
// command fails before printing.
int InteractionsCommand(const Arguments& arguments) {
    WalkRequest request = LoadWalkedArchive(arguments.file);
    if (!request.archive)
        return request.status;
    WalkedArchive& archive = *request.archive;
    int status = kDone;
    const auto tables = Bodies(archive, ChunkCode("TTAB"), status);
    if (!tables)
        return status;
    const auto textChunks = Bodies(archive, ChunkCode("TTAs"), status);
    if (!textChunks)
        return status;
    const TreeNames names = NamesOfTrees(archive.scanned.catalog);
    Json documents = Json::array();
    for (const ChunkBody& body : *tables) {
        std::optional<Result<StringList>> texts;
        // As with the constants, only the first TTAs with the table's ID is decoded, even if that
        // decode fails.
        for (const ChunkBody& textChunk : *textChunks)
            if (textChunk.chunk.id == body.chunk.id && !texts)
                texts = DecodeStringList(textChunk.bytes);
        // `list` is null when there is no matching TTAs or it failed to decode. Every
        // interaction's text then prints as "(missing)", and `textsProblem` holds the failure's
        // reason when there was one.
        const StringList* list = texts && texts->ok() ? &texts->value() : nullptr;
        documents.push(TableDocument(
            body, DecodeInteractionTable(body.bytes),
            [&](Json& document, const InteractionTable& table) {
                document.set("version", int{table.version}).set("count", int{table.count});
                // The decoder can read a table's version and count without decoding its
                // interactions. The interactions then print as null, with the decoder's reason and
                // the raw bytes.
                if (!table.decoded) {
                    document.set("interactions", Json())
                        .set("notDecoded", table.notDecoded)
                        .set("hex", Hex(body.bytes));
                } else {
                    Json interactions = Json::array();
                    for (const Interaction& interaction : table.interactions)
                        interactions.push(InteractionDocument(interaction, list, names));
                    document.set("interactions", std::move(interactions));
                }
                document.set("textsProblem",
                             texts && !texts->ok() ? Json(texts->failure().reason) : Json());
            }));
    }
    Print(documents);
    return kDone;
}

// --- slots --------------------------------------------------------------------------------------

int SlotsCommand(const Arguments& arguments) {
    // Every SLOT chunk that the walk finds is decoded and printed as one table, with no pairing to
    // other chunks.
    WalkRequest request = LoadWalkedArchive(arguments.file);
    if (!request.archive)
        return request.status;
    WalkedArchive& archive = *request.archive;
    int status = kDone;
    const auto bodies = Bodies(archive, ChunkCode("SLOT"), status);
    if (!bodies)
        return status;
    Json tables = Json::array();
    for (const ChunkBody& body : *bodies) {
        tables.push(TableDocument(
            body, DecodeSlotTable(body.bytes), [&](Json& document, const SlotTable& table) {
                // The fields printed grow with the table's version: 6 adds the proximities and
                // size, 7 the gradient, 8 the height, 9 the facing and 10 the resolution. For
                // example, a version-8 slot has everything up to the height but no facing or
                // resolution.
                const std::uint32_t v = table.version;
                Json slots = Json::array();
                for (const Slot& slot : table.slots) {
                    // These fields are printed for every version. The offset's three components
                    // print as null when they are not finite.
                    Json entry = Json::object()
                                     .set("type", int{slot.type})
                                     .set("offset", Json(Json::Array{Decimal(slot.offset[0]),
                                                                     Decimal(slot.offset[1]),
                                                                     Decimal(slot.offset[2])}))
                                     .set("standing", std::int64_t{slot.standing})
                                     .set("sitting", std::int64_t{slot.sitting})
                                     .set("ground", std::int64_t{slot.ground})
                                     .set("routingFlags", std::int64_t{slot.routingFlags})
                                     .set("snapTarget", std::int64_t{slot.snapTarget});
                    if (v >= 6)
                        entry.set("minProximity", std::int64_t{slot.minProximity})
                            .set("maxProximity", std::int64_t{slot.maxProximity})
                            .set("optimalProximity", std::int64_t{slot.optimalProximity})
                            .set("maxSize", std::int64_t{slot.maxSize});
                    if (v >= 7)
                        entry.set("gradient", Decimal(slot.gradient));
                    if (v >= 8)
                        entry.set("height", std::int64_t{slot.height});
                    if (v >= 9)
                        entry.set("facing", std::int64_t{slot.facing});
                    if (v >= 10)
                        entry.set("resolution", std::int64_t{slot.resolution});
                    slots.push(std::move(entry));
                }
                document.set("version", v)
                    .set("magic", Magic(table.magic))
                    .set("slots", std::move(slots));
            }));
    }
    Print(tables);
    return kDone;
}

} // namespace tessilor::cli
