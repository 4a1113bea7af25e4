/*
 * Helpers that editing windows share around a write of table texts. A typed text becomes stored
 * bytes through StoredLines, then EncodeTypedText, which tells the user why a text is refused.
 * AskBeforeTextWrite asks first, and WriteTextsOfTable hands the edits to the document's Rewrite
 * and reports a failure. ReadOnlyReason, ChangedOnDiskNote and the hidden Reload button are what a
 * window shows when it cannot or should not write.
 */
#include "viewers/text_editing.h"

#include "app/archive_document.h"
#include "app/message_box.h"

#include <QPushButton>

namespace tessilor {

bool AskBeforeTextWrite(QWidget* parent, bool backedUp) {
    // The backup is made at the first write of an opening, not when the archive was opened.
    const QString backup =
        backedUp ? QStringLiteral("The copy with \".bak\" added to its name keeps the archive as "
                                  "it was before the first change since it was opened.")
                 : QStringLiteral("Tessilor first keeps a copy of the archive as it is now, before "
                                  "this change, with \".bak\" added to its name.");
    // Any answer but OK gives false.
    return ShowMessage(parent,
                       QStringLiteral("This will write the new texts into the archive. ") + backup +
                           QStringLiteral(" Continue?"),
                       QStringLiteral("WARNING!"), MessageButtons::OkCancel) == MessageAnswer::Ok;
}

QString ChangedOnDiskNote() {
    return QStringLiteral("The archive was changed by another program since this window read it. "
                          "What you typed is kept; saving checks the file first and refuses if "
                          "what you edit has moved.");
}

QString ReadOnlyReason(const Failure& failure, const std::string& archive) {
    // NotEditableTable speaks of the table and any other failure speaks of the archive. An empty
    // reason falls back to a fixed sentence or to DescribeFailure; for example, NotEditableTable
    // with reason "x" gives "Tessilor cannot write this table's texts: x."
    const std::string why =
        failure.error == ArchiveError::NotEditableTable
            ? (failure.reason.empty()
                   ? "this table's layout is not one Tessilor edits."
                   : "Tessilor cannot write this table's texts: " + failure.reason + ".")
        : failure.reason.empty() ? DescribeFailure(failure, archive)
                                 : "Tessilor cannot rewrite this archive: " + failure.reason + ".";
    return QStringLiteral("Read-only: ") + QString::fromStdString(why);
}

QPushButton* MakeReloadButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Reload"), parent);
    button->setToolTip(QStringLiteral("Drop what was typed and read the archive anew"));
    // Hidden until the window shows it.
    button->hide();
    return button;
}

QString StoredLines(QString text) {
    // Line ends are first made LF so that CRLF is not doubled, then all become CRLF: "a\r\nb\nc"
    // turns into "a\r\nb\r\nc", and a lone CR stays.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

std::optional<std::string> EncodeTypedText(QWidget* parent, const QString& what,
                                           const QString& text, ChunkType type) {
    std::string refused;
    auto bytes = EncodeTableText(text.toStdString(), type, refused);
    if (!bytes)
        ShowMessage(parent, QStringLiteral("The ") + what + QStringLiteral(" holds ") +
                                QString::fromStdString(refused) +
                                QStringLiteral("; nothing was written."));
    return bytes;
}

bool WriteTextsOfTable(QWidget* parent, ArchiveDocument& document, const ChunkCatalog& shown,
                       ChunkType type, int index, const std::vector<TextEdit>& edits,
                       const QString& what) {
    const std::string& archive = document.path();
    const Status written =
        document.Rewrite(QStringLiteral("The texts of ") + what, [&](bool backUpFirst) {
            return WriteTableTexts(archive, shown, type, index, edits, backUpFirst);
        });
    if (!written) {
        ShowMessage(parent,
                    QStringLiteral("The texts of ") + what + QStringLiteral(" were not written. ") +
                        QString::fromStdString(DescribeFailure(written.failure(), archive)));
        return false;
    }
    return true;
}

} // namespace tessilor
