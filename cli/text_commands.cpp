// set-description, set-strings and set-menu: edit the texts of a CTSS, STR# or TTAs table, then
// print the table as its reading command does, read back from the file.

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "viewers/string_table_edit.h"

#include <climits>

namespace tessilor::cli {

namespace {

// Describes one of the three setting commands. `type` and `tableName` pick the table that INDEX
// counts in.
struct TextCommand {
    const char* name;
    ChunkType type;
    const char* tableName;
    const char* commentField; // "comment" or "note"; nullptr for set-description
    // The reading command that prints the table after the write, reading it back from the file.
    Command print;
};

// NAME=TEXT of set-description.
std::optional<TextEdit> DescriptionField(const std::string& name) {
    // Only these three names are accepted. The bytes are left empty, and the caller fills them
    // with the encoded text.
    if (name == "catalogName")
        return DescriptionEdit(DescriptionField::CatalogName, {});
    if (name == "developerNotes")
        return DescriptionEdit(DescriptionField::DeveloperNotes, {});
    if (name == "description")
        return DescriptionEdit(DescriptionField::Description, {});
    return std::nullopt;
}

// N=TEXT or N.comment=TEXT (N.note=TEXT for a menu).
std::optional<TextEdit> NumberedField(const std::string& name, const char* commentField) {
    // For example, "3" edits the value of text 3 and "3.comment" its comment. With set-menu the
    // suffix must be ".note", so "3.comment" is refused there. Without a dot, substr takes the
    // whole name as the number.
    const std::size_t dot = name.find('.');
    const auto number = ParseInteger(name.substr(0, dot), 0, INT_MAX);
    if (!number)
        return std::nullopt;
    if (dot != std::string::npos && name.substr(dot + 1) != commentField)
        return std::nullopt;
    return TextEdit{static_cast<int>(*number),
                    dot == std::string::npos ? EntryText::Value : EntryText::Comment,
                    {}};
}

int RunTextCommand(const TextCommand& command, const Arguments& arguments) {
    // Every text is checked before the archive is opened.
    std::vector<TextEdit> edits;
    for (const std::string& argument : arguments.assignments) {
        // The split is at the first '=', so the text itself may hold '='. For example, "2=a=b"
        // sets text 2 to "a=b".
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos)
            return Fail(kUsageError,
                        UsageError(command.name, "Expected NAME=TEXT, got \"" + argument + "\""));
        const std::string name = argument.substr(0, equals);
        auto edit = command.commentField == nullptr ? DescriptionField(name)
                                                    : NumberedField(name, command.commentField);
        if (!edit)
            return Fail(kUsageError, UsageError(command.name, "Unknown field \"" + name + "\""));
        std::string refused;
        // Encodes the typed text for this table type. `refused` names what cannot be stored, and
        // that is reported without writing anything.
        auto bytes =
            EncodeTableText(std::string_view(argument).substr(equals + 1), command.type, refused);
        if (!bytes)
            return Fail(kUsageError,
                        "The text of " + name + " holds " + refused + "; nothing was written.");
        edit->bytes = std::move(*bytes);
        edits.push_back(std::move(*edit));
    }

    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    const auto index =
        ParseIndex(arguments.index, *archive.catalog.table(command.type), command.tableName);
    if (!index)
        return kUsageError;
    // All edits go to the file in one write, with a backup unless --no-backup is given.
    const Status written = WriteTableTexts(archive.path, archive.catalog, command.type, *index,
                                           edits, !arguments.noBackup);
    if (!written) {
        return FailWith(written.failure(), archive.path);
    }
    // FILE and INDEX are what the reading command takes.
    return command.print(arguments);
}

} // namespace

// set-description has no comment field, so its names go through DescriptionField.
int SetDescriptionCommand(const Arguments& arguments) {
    return RunTextCommand({"set-description", ChunkType::CTSS, "CTSS", nullptr, DescriptionCommand},
                          arguments);
}

// set-strings takes "N.comment" for a string's comment.
int SetStringsCommand(const Arguments& arguments) {
    return RunTextCommand({"set-strings", ChunkType::STRs, "STR#", "comment", StringsCommand},
                          arguments);
}

// set-menu takes "N.note" for a menu entry's comment.
int SetMenuCommand(const Arguments& arguments) {
    return RunTextCommand({"set-menu", ChunkType::TTAs, "TTAs", "note", TtasCommand}, arguments);
}

} // namespace tessilor::cli
