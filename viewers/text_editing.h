#pragma once
// What the three text editors (Description, Strings, Menu Options) share: the question before a
// rewrite, the typed texts kept until OK, the sentence that says why a table stays read-only,
// the stored form of a typed text, and the one write of a table's edits that backs the archive
// up once per opening.

#include "iff/ParseIFF.h"
#include "viewers/string_table_edit.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QWidget;

namespace tessilor {

class ArchiveDocument;

// Texts typed and not yet written, by table index and entry (as the window shows them).
struct TypedTexts {
    std::map<std::pair<int, int>, QString> texts;

    // Keeps what was typed for an entry; typing its stored text back forgets it.
    void keep(std::pair<int, int> where, const QString& typed, const QString& stored) {
        if (typed == stored)
            texts.erase(where);
        else
            texts[where] = typed;
    }
    // What the entry's box shows: the text typed, or the stored one.
    QString shown(std::pair<int, int> where, const QString& stored) const {
        const auto typed = texts.find(where);
        return typed != texts.end() ? typed->second : stored;
    }
    void forgetTable(int table) {
        std::erase_if(texts, [table](const auto& text) { return text.first.first == table; });
    }
};

// The question asked before texts are written, telling what the ".bak" copy holds: the archive as
// it is now when this run has not backed it up yet (`backedUp` false). True for OK.
bool AskBeforeTextWrite(QWidget* parent, bool backedUp);

// "Read-only: ..." for a table whose texts cannot be edited (an archive the document may not write
// is said by ReadOnlyNote).
QString ReadOnlyReason(const Failure& failure, const std::string& archive);

// What an editor with typed texts says when another program changed its archive: the texts stay,
// and a save checks the file before it writes.
QString ChangedOnDiskNote();

// The "Reload" button of an editor, hidden until another program changes the archive while texts
// are typed: it drops them and reads the archive anew; keeping them (to copy elsewhere) needs no
// button.
QPushButton* MakeReloadButton(QWidget* parent);

// A typed text as the archive keeps it: a line break is CR LF, as multi-line boxes show CR LF.
QString StoredLines(QString text);

// A typed text as Windows-1252 bytes for a table of `type`; when it holds a character the table
// cannot keep, tells the user (naming `what`) and gives nothing.
std::optional<std::string> EncodeTypedText(QWidget* parent, const QString& what,
                                           const QString& text, ChunkType type);

// Rewrites entry `index` of the table of `type` with the edits through the document, which backs
// the archive up first when this run has not yet and then has every window show the file. On
// failure tells the user, naming `what`, and gives false; nothing was written then.
bool WriteTextsOfTable(QWidget* parent, ArchiveDocument& document, const ChunkCatalog& shown,
                       ChunkType type, int index, const std::vector<TextEdit>& edits,
                       const QString& what);

} // namespace tessilor
