// scan, objects, object, set and description: the archive's catalog and its objects.

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "iff/archive_rewrite.h"
#include "objects/object_definition.h"
#include "viewers/catalog_descriptions.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tessilor::cli {

namespace {

// Lists each entry's offset, id and name; when objects is true (the OBJD table), each entry also
// gets its catalog id and object name. The table's listed and count values are copied as they are.
Json TableDocument(const ChunkTable& table, bool objects) {
    Json entries = Json::array();
    for (const ChunkEntry& entry : table.entries) {
        Json document = Json::object()
                            .set("offset", entry.offset)
                            .set("id", entry.id)
                            .set("name", Text(entry.name));
        if (objects) {
            // A missing catalog id prints as null. The braced int{} rejects any narrowing
            // conversion at compile time.
            document.set("catalogId", entry.catalogId ? Json(int{*entry.catalogId}) : Json());
            document.set("objectName", Text(entry.objectName));
        }
        entries.push(std::move(document));
    }
    return Json::object()
        .set("listed", table.listed)
        .set("count", table.count)
        .set("entries", std::move(entries));
}

// Reads every group of an object as the Object Attributes dialog does when it loads.
std::optional<ObjectRecord> ReadAllGroups(const ScannedArchive& archive, int index, int& status) {
    // On a failed read, status receives Fail's file-error result and nullopt is returned, so the
    // caller returns that status unchanged.
    auto read = ReadWholeObject(archive.path, archive.catalog, index);
    if (!read) {
        status = Fail(kFileError, DescribeFailure(read.failure(), archive.path));
        return std::nullopt;
    }
    return std::move(read).value();
}

// The objectName is taken from the OBJD entry at index, so index must already have been checked
// against that table, as ObjectCommand and SetCommand do with ParseIndex.
Json ObjectDocument(const ScannedArchive& archive, int index, const ObjectRecord& object) {
    const ObjectDefinition& r = object.fields;
    // The dialog's tick box: ticked for 1, unticked for 0, greyed for any other word.
    const Json selfDepreciating = r.selfDepreciating == 0   ? Json(false)
                                  : r.selfDepreciating == 1 ? Json(true)
                                                            : Json();
    return Json::object()
        .set("index", index)
        .set("objectName",
             Text(archive.catalog.objd.entries[static_cast<std::size_t>(index)].objectName))
        .set("price", r.price)
        .set("salePrice", r.salePrice)
        .set("initialDepreciation", r.initialDepreciation)
        .set("dailyDepreciation", r.dailyDepreciation)
        .set("selfDepreciating", selfDepreciating)
        .set("depreciationLimit", r.depreciationLimit)
        .set("roomFlags", r.roomFlags)
        .set("typeFlags", r.typeFlags)
        .set("roomName", object.names.roomName)
        .set("roomIndex", object.names.roomIndex)
        .set("typeName", object.names.typeName)
        .set("typeIndex", object.names.typeIndex)
        .set("hungerScore", r.hungerScore)
        .set("comfortScore", r.comfortScore)
        .set("hygieneScore", r.hygieneScore)
        .set("bladderScore", r.bladderScore)
        .set("energyScore", r.energyScore)
        .set("funScore", r.funScore)
        .set("roomScore", r.roomScore)
        .set("skillFlags", r.skillFlags)
        // Each GUID as the eight hex digits of its two halves in file order, as `guids` prints
        // it: the object's own ("Artist:" and "Object #:"), "Cloned from:", "Attribute Clone:".
        .set("guid", r.guidText[0] + r.guidText[1])
        .set("clonedFrom", r.guidText[2] + r.guidText[3])
        .set("attributeClone", r.guidText[4] + r.guidText[5]);
}

// The fields `set` may change, with the group each belongs to.
struct SettableField {
    const char* name;
    FieldGroup group;
    // In every row of kSettableFields exactly one of word and flags is non-null: word for the
    // signed 16-bit fields, flags for the 8-bit room and type flags.
    std::int16_t ObjectDefinition::*word;
    std::uint8_t ObjectDefinition::*flags;
};
using OD = ObjectDefinition;
// ParseAssignment looks names up here by exact match, and SettableFieldsHelp lists them in this
// order.
constexpr SettableField kSettableFields[] = {
    {"price", FieldGroup::Value, &OD::price, nullptr},
    {"salePrice", FieldGroup::Value, &OD::salePrice, nullptr},
    {"initialDepreciation", FieldGroup::Value, &OD::initialDepreciation, nullptr},
    {"dailyDepreciation", FieldGroup::Value, &OD::dailyDepreciation, nullptr},
    {"selfDepreciating", FieldGroup::Value, &OD::selfDepreciating, nullptr},
    {"depreciationLimit", FieldGroup::Value, &OD::depreciationLimit, nullptr},
    {"roomFlags", FieldGroup::BuyMode, nullptr, &OD::roomFlags},
    {"typeFlags", FieldGroup::BuyMode, nullptr, &OD::typeFlags},
    {"hungerScore", FieldGroup::Scores, &OD::hungerScore, nullptr},
    {"comfortScore", FieldGroup::Scores, &OD::comfortScore, nullptr},
    {"hygieneScore", FieldGroup::Scores, &OD::hygieneScore, nullptr},
    {"bladderScore", FieldGroup::Scores, &OD::bladderScore, nullptr},
    {"energyScore", FieldGroup::Scores, &OD::energyScore, nullptr},
    {"funScore", FieldGroup::Scores, &OD::funScore, nullptr},
    {"roomScore", FieldGroup::Scores, &OD::roomScore, nullptr},
    {"skillFlags", FieldGroup::Skills, &OD::skillFlags, nullptr},
};

// One checked NAME=VALUE of `set`.
struct Assignment {
    // Exactly one form is in use: field with value for a table field, or guidHalf (0..5) with
    // guidText for a GUID half.
    const SettableField* field = nullptr; // nullptr for a GUID half
    int guidHalf = -1;
    long value = 0;
    std::string guidText;
};

// The argument is split at the first '=', so a value may itself contain '='. For example,
// "price=150" yields the price field with value 150, and "guid3=ab12" yields half 3 with "AB12".
std::optional<Assignment> ParseAssignment(const std::string& argument) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos) {
        Fail(kUsageError, UsageError("set", "Expected NAME=VALUE, got \"" + argument + "\""));
        return std::nullopt;
    }
    const std::string name = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    Assignment assignment;
    // Only guid0 to guid5 match here; "guid6" or "guid10" fall through to the field search and
    // fail as unknown fields.
    if (name.size() == 5 && name.rfind("guid", 0) == 0 && name[4] >= '0' && name[4] <= '5') {
        // The value must be exactly four hex digits, so "0x12" is refused because 'x' is not a hex
        // digit.
        const bool hex = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
        if (!hex) {
            Fail(kUsageError,
                 name + " takes exactly four hexadecimal digits, not \"" + value + "\".");
            return std::nullopt;
        }
        assignment.guidHalf = name[4] - '0';
        assignment.guidText = value;
        // Upper-casing makes "ab12" and "AB12" give the same text.
        std::transform(assignment.guidText.begin(), assignment.guidText.end(),
                       assignment.guidText.begin(),
                       [](char c) { return static_cast<char>(std::toupper(c)); });
        return assignment;
    }
    for (const SettableField& field : kSettableFields) {
        if (name != field.name)
            continue;
        // `object` shows the tick box as a boolean; the word itself is taken as well.
        if (field.word == &OD::selfDepreciating && (value == "true" || value == "false")) {
            assignment.field = &field;
            assignment.value = value == "true" ? 1 : 0;
            return assignment;
        }
        const bool isFlags = field.flags != nullptr;
        // These ranges match the field types, so the casts applied in SetCommand keep the value
        // intact. For example, "roomFlags=256" is refused as outside 0 to 255.
        const long low = isFlags ? 0 : -32768;
        const long high = isFlags ? 255 : 32767;
        const auto number = ParseInteger(value, low, high);
        if (!number) {
            const std::string range =
                "a decimal integer from " + std::to_string(low) + " to " + std::to_string(high);
            Fail(kUsageError, name + " takes " +
                                  (field.word == &OD::selfDepreciating ? "true, false or " : "") +
                                  range + ", not \"" + value + "\".");
            return std::nullopt;
        }
        assignment.field = &field;
        assignment.value = *number;
        return assignment;
    }
    Fail(kUsageError, UsageError("set", "Unknown field \"" + name + "\""));
    return std::nullopt;
}

// The fields' names as tessilor-cli and the writer name them.
std::vector<std::string> NamesOf(const std::vector<Assignment>& assignments) {
    // Names are returned in assignment order, and repeats are kept.
    std::vector<std::string> names;
    for (const Assignment& assignment : assignments) {
        // A GUID half is named by its number, so half 4 becomes "guid4".
        names.push_back(assignment.field != nullptr ? std::string(assignment.field->name)
                                                    : "guid" + std::to_string(assignment.guidHalf));
    }
    return names;
}

FieldGroup GroupOf(const Assignment& assignment) {
    // GUID halves have no table row and form a group of their own.
    return assignment.field != nullptr ? assignment.field->group : FieldGroup::Guids;
}

} // namespace

std::string SettableFieldsHelp() {
    std::string help;
    for (const SettableField& field : kSettableFields) {
        // Each name is padded to 22 columns, so every name in kSettableFields must be at most 22
        // characters long.
        help += "    " + std::string(field.name) +
                std::string(22 - std::string(field.name).size(), ' ');
        if (field.word == &OD::selfDepreciating)
            help += "true, false, or a decimal integer from -32768 to 32767\n";
        else
            help += field.flags != nullptr ? "0 to 255, one bit per room or type\n"
                                           : "a decimal integer from -32768 to 32767\n";
    }
    // The GUID halves are described separately because kSettableFields has no row for them.
    help +=
        "    guid0 ... guid5       four hexadecimal digits each: guid0 and guid1 are the halves\n"
        "                          of the guid that `object` shows, guid2 and guid3 of\n"
        "                          clonedFrom, guid4 and guid5 of attributeClone\n";
    return help;
}

int ScanCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    ChunkCatalog catalog;
    auto outcome = ScanArchive(path, catalog);
    // Only a failure to scan stops the command here; an outcome other than Scanned is still
    // printed through OutcomeDocument, along with whatever the catalog holds.
    if (!outcome)
        return Fail(kFileError, DescribeFailure(outcome.failure(), path));
    Json document = OutcomeDocument(outcome.value(), path);
    Json positions = Json::object();
    for (const KnownChunkType& known : kKnownChunkTypes)
        positions.set(known.code.text(), catalog.listPositionOf(known.type));
    document.set("listPositions", std::move(positions));
    Json tables = Json::object();
    for (const KnownChunkType& known : kKnownChunkTypes) {
        // table() can return nullptr; a type with no table gets no entry under "tables", though it
        // still has one under "listPositions".
        if (const ChunkTable* table = catalog.table(known.type))
            tables.set(known.code.text(), TableDocument(*table, known.type == ChunkType::OBJD));
    }
    document.set("tables", std::move(tables));
    Print(document);
    return kDone;
}

int ObjectsCommand(const Arguments& arguments) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    const auto rows = MatchObjectRows(archive.catalog);
    Json objects = Json::array();
    ObjectDefinition record;
    BuyModeNames names;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // What the main window reads when the row is selected.
        for (const FieldGroup group : {FieldGroup::Value, FieldGroup::BuyMode}) {
            const Status read =
                ReadObjectDefinition(archive.path, archive.catalog, i, group, record, names);
            if (!read)
                return Fail(kFileError, DescribeFailure(read.failure(), archive.path));
        }
        auto description = ReadCatalogDescription(archive.path, archive.catalog, rows[i].ctssIndex);
        if (!description)
            return Fail(kFileError, DescribeFailure(description.failure(), archive.path));
        const ChunkEntry& object = archive.catalog.objd.entries[static_cast<std::size_t>(i)];
        // A row whose thumbnail has no position prints null for it.
        const auto position = ThumbnailPosition(rows[i].bmpIndex, archive.catalog.bmp.count);
        objects.push(Json::object()
                         .set("index", i)
                         .set("row", Text(rows[i].text))
                         .set("id", object.id)
                         .set("objectName", Text(object.objectName))
                         .set("catalogId", object.catalogId ? Json(int{*object.catalogId}) : Json())
                         .set("ctssIndex", rows[i].ctssIndex)
                         .set("bmpIndex", rows[i].bmpIndex)
                         .set("thumbnailPosition", position ? Json(*position) : Json())
                         .set("price", record.price)
                         .set("roomName", names.roomName)
                         .set("typeName", names.typeName)
                         .set("catalogName", Text(description->catalogName)));
    }
    Print(Json::object().set("outcome", "Scanned").set("objects", std::move(objects)));
    return kDone;
}

int ObjectCommand(const Arguments& arguments) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const auto index = ParseIndex(arguments.index, loaded.archive->catalog.objd, "OBJD");
    if (!index)
        return kUsageError;
    int status = kDone;
    const auto fields = ReadAllGroups(*loaded.archive, *index, status);
    // status already holds the exit code set by ReadAllGroups.
    if (!fields)
        return status;
    Print(ObjectDocument(*loaded.archive, *index, *fields));
    return kDone;
}

int SetCommand(const Arguments& arguments) {
    const bool backup = !arguments.noBackup;
    // Every value is checked before the archive is touched.
    std::vector<Assignment> assignments;
    // Any bad assignment ends the command before the archive is opened. A field named twice is not
    // refused here; the later value wins when the assignments are applied.
    for (const std::string& argument : arguments.assignments) {
        auto assignment = ParseAssignment(argument);
        if (!assignment)
            return kUsageError;
        assignments.push_back(*assignment);
    }
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    const auto index = ParseIndex(arguments.index, archive.catalog.objd, "OBJD");
    if (!index)
        return kUsageError;

    std::vector<FieldGroup> touched;
    // Groups are taken in kGroupWriteOrder, each at most once, and only those that an assignment
    // names.
    for (const FieldGroup group : kGroupWriteOrder) {
        if (std::any_of(assignments.begin(), assignments.end(),
                        [&](const Assignment& a) { return GroupOf(a) == group; }))
            touched.push_back(group);
    }

    // The stamp comes before the reads: whatever changes the archive after it, the write sees.
    const auto stamp = StampObjectArchive(archive.path, archive.catalog, *index);
    if (!stamp)
        return Fail(kFileError, DescribeFailure(stamp.failure(), archive.path));
    // The catalog, and with it the object INDEX names, must describe the file that is written.
    if (stamp->file != archive.stamp)
        return Fail(kArchiveChanged,
                    DescribeFailure({ArchiveError::ArchiveChanged, "it changed while it was read"},
                                    archive.path));
    ObjectDefinition read;
    BuyModeNames names;
    for (const FieldGroup group : touched) {
        const Status status =
            ReadObjectDefinition(archive.path, archive.catalog, *index, group, read, names);
        if (!status)
            return Fail(kFileError, DescribeFailure(status.failure(), archive.path));
    }
    ObjectDefinition wanted = read;
    // Every GUID half of wanted is first parsed from the text that was read, so halves the command
    // does not name keep their current value before the assignments overwrite some of them.
    for (std::size_t half = 0; half < wanted.guidText.size(); ++half)
        wanted.guidWord[half] = ParseGuidBox(wanted.guidText[half]);
    // Assignments are applied in order, so "price=1 price=2" writes 2.
    for (const Assignment& assignment : assignments) {
        if (assignment.field == nullptr)
            wanted.guidWord[static_cast<std::size_t>(assignment.guidHalf)] =
                ParseGuidBox(assignment.guidText);
        else if (assignment.field->word != nullptr)
            wanted.*assignment.field->word = static_cast<std::int16_t>(assignment.value);
        else
            wanted.*assignment.field->flags = static_cast<std::uint8_t>(assignment.value);
    }
    // Only the words whose value the command changes are written, each checked against what
    // was read; every check is made before the first word is written. A named field that keeps
    // its value is checked too: a command that names a field the record cannot hold fails.
    std::vector<WordWrite> words = ChangedWords(read, wanted, touched);
    // A named field whose value stays the same is added as a write so that it is still checked. A
    // word already listed at the same dataOffset is not added twice, and a name for which
    // NamedWord returns nothing adds no write.
    for (const std::string& name : NamesOf(assignments)) {
        const auto word = NamedWord(name, read, wanted);
        if (word && std::none_of(words.begin(), words.end(), [&](const WordWrite& w) {
                return w.dataOffset == word->dataOffset;
            }))
            words.push_back(*word);
    }
    const auto makeBackup = [&] { return MakeBackup(archive.path); };
    const ObjectWriteReport report =
        WriteObjectDefinition(archive.path, archive.catalog, *index, stamp.value(), words,
                              backup ? std::function<Status()>(makeBackup) : nullptr);
    if (!report.ok()) {
        return Fail(ExitStatusFor(report.failure->error),
                    DescribeWriteFailure(report, archive.path));
    }

    int status = kDone;
    // The object is read again after the write, so the printed document shows what the file now
    // holds, not what was requested.
    const auto fields = ReadAllGroups(archive, *index, status);
    if (!fields)
        return status;
    Print(ObjectDocument(archive, *index, *fields));
    return kDone;
}

int DescriptionCommand(const Arguments& arguments) {
    const auto text = [](const CatalogDescription& d) {
        return Json::object()
            .set("catalogName", Text(d.catalogName))
            .set("developerNotes", Text(d.developerNotes))
            .set("description", Text(d.description));
    };
    // The archive is read first, as by every command, so that a missing file fails alike.
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    // -1 is the index of an object without a description: nothing of it is read.
    if (arguments.index == "-1") {
        Print(text(NoDescription()));
        return kDone;
    }
    const auto index = ParseIndex(arguments.index, loaded.archive->catalog.ctss, "CTSS");
    if (!index)
        return kUsageError;
    auto description =
        ReadCatalogDescription(loaded.archive->path, loaded.archive->catalog, *index);
    if (!description)
        return Fail(kFileError, DescribeFailure(description.failure(), loaded.archive->path));
    Print(text(description.value()));
    return kDone;
}

} // namespace tessilor::cli
