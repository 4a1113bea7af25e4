// File > "Save a Copy with New GUIDs...": a copy of the open archive whose objects hold fresh
// GUIDs (objects/guid_clone.h), opened in place of the original once it is written.

#include "app/FrmMain.h"

#include "app/file_names.h"
#include "app/message_box.h"
#include "objects/guid_clone.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace tessilor {

namespace {

const QString kCopyTitle = QStringLiteral("Save a Copy with New GUIDs");

} // namespace

void FrmMain::saveCopyWithNewGuids() {
    if (session_.shownPath().isEmpty() || !session_.catalog().objd.listed) {
        ShowMessage(this, QStringLiteral("Open an archive with objects first."), kCopyTitle);
        return;
    }
    openDialog_.filter = QStringLiteral("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*");
    openDialog_.fileName.clear();
    openDialog_.initialFolder = QFileInfo(session_.shownPath()).absolutePath();
    if (!openDialog_.ShowSave(this))
        return;
    QString chosen = QFileInfo(openDialog_.fileName).absoluteFilePath();
    // A copy saved without the suffix would be missed by everything that looks for archives.
    if (!chosen.endsWith(QStringLiteral(".iff"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".iff");
    const QString copy = QDir::toNativeSeparators(chosen);
    const std::string copyPath = SystemFileName(copy);

    std::error_code error;
    const bool exists = std::filesystem::exists(copyPath, error);
    if (exists && std::filesystem::equivalent(copyPath, session_.path(), error)) {
        ShowMessage(this,
                    QStringLiteral("The copy cannot take the place of the archive it is made "
                                   "from. Choose another name."),
                    kCopyTitle);
        return;
    }
    // The dialog replaces nothing by itself: an existing file goes only when the user says so.
    if (exists &&
        ShowMessage(this, copy + QStringLiteral(" already exists.\nDo you want to replace it?"),
                    kCopyTitle, MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;

    CloneRequest request;
    request.source = session_.path();
    request.destination = copyPath;
    request.existing = exists ? ExistingTarget::Replace : ExistingTarget::Refuse;
    QApplication::setOverrideCursor(Qt::WaitCursor); // the folder search may take a moment
    const Result<CloneReport> cloned = CloneWithFreshGuids(request);
    QApplication::restoreOverrideCursor();
    if (!cloned) {
        const Failure& failure = cloned.failure();
        const bool sourceFailed = failure.error == ArchiveError::CannotOpen ||
                                  failure.error == ArchiveError::NotAnObjectRecord ||
                                  failure.error == ArchiveError::RecordTooShort;
        ShowMessage(
            this,
            QString::fromStdString(DescribeFailure(
                failure, sourceFailed ? session_.shownPath().toStdString() : copy.toStdString())),
            kCopyTitle);
        return;
    }
    if (cloned->outcome != ScanOutcome::Scanned) {
        ShowMessage(this,
                    QStringLiteral("%1 is no longer an archive Tessilor can copy; nothing "
                                   "was written.")
                        .arg(session_.shownPath()),
                    kCopyTitle);
        return;
    }

    OpenArchiveAt(copyPath);
    const qsizetype count = cloned->objects.size();
    ShowMessage(this,
                QStringLiteral("The copy %1 was saved and is now open. %2 %3 a new GUID.")
                    .arg(copy)
                    .arg(count)
                    .arg(count == 1 ? QStringLiteral("object got") : QStringLiteral("objects got")),
                kCopyTitle);
}

} // namespace tessilor
