// "Save a Copy with New GUIDs...": asked, written and reported in one place. The main window opens
// the copy in place of the original once it is written.

#include "app/save_copy.h"

#include "app/FrmMain.h"
#include "app/background_work.h"

#include "app/file_names.h"
#include "app/message_box.h"
#include "objects/guid_clone.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace tessilor {

std::optional<SavedCopy> SaveCopyWithNewGuids(QWidget* owner, CommonDialog& dialog,
                                              const std::string& source, const QString& shownSource,
                                              const std::vector<std::string>& uniqueIn) {
    dialog.filter = QStringLiteral("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*");
    dialog.fileName.clear();
    dialog.defaultSuffix = QStringLiteral("iff");
    // Proposed beside the archive, under its name with " copy".
    const QFileInfo sourceFile(shownSource);
    dialog.initialFolder = sourceFile.absoluteDir().filePath(sourceFile.completeBaseName() +
                                                             QStringLiteral(" copy.iff"));
    if (!dialog.ShowSave(owner))
        return std::nullopt;
    QString chosen = QFileInfo(dialog.fileName).absoluteFilePath();
    // A copy saved without the suffix would be missed by everything that looks for archives.
    if (!chosen.endsWith(QStringLiteral(".iff"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".iff");
    const QString copy = QDir::toNativeSeparators(chosen);
    const std::string copyPath = SystemFileName(copy);

    std::error_code error;
    const bool exists = std::filesystem::exists(copyPath, error);
    if (exists && std::filesystem::equivalent(copyPath, source, error)) {
        ShowMessage(owner,
                    QStringLiteral("The copy cannot take the place of the archive it is made "
                                   "from. Choose another name."),
                    kCopyTitle);
        return std::nullopt;
    }
    // The dialog replaces nothing by itself: an existing file goes only when the user says so.
    if (exists && !ConfirmReplace(owner, copy, kCopyTitle))
        return std::nullopt;

    CloneRequest request;
    request.source = source;
    request.destination = copyPath;
    request.existing = exists ? ExistingTarget::Replace : ExistingTarget::Refuse;
    request.uniqueIn = uniqueIn;
    if (!uniqueIn.empty()) // the copy's own folder always counts
        request.uniqueIn.push_back(std::filesystem::path(copyPath).parent_path().string());
    // The folder search may take a while: the windows paint on meanwhile.
    const Result<CloneReport> cloned = RunInBackground<Result<CloneReport>>(
        owner, QStringLiteral("Saving %1...").arg(QFileInfo(copy).fileName()),
        [&request] { return CloneWithFreshGuids(request); });
    if (!cloned) {
        const Failure& failure = cloned.failure();
        const bool sourceFailed = failure.error == ArchiveError::CannotOpen ||
                                  failure.error == ArchiveError::NotAnObjectRecord ||
                                  failure.error == ArchiveError::RecordTooShort;
        ShowMessage(owner,
                    QString::fromStdString(DescribeFailure(
                        failure, sourceFailed ? shownSource.toStdString() : copy.toStdString())),
                    kCopyTitle);
        return std::nullopt;
    }
    if (cloned->outcome != ScanOutcome::Scanned) {
        ShowMessage(owner,
                    QStringLiteral("%1 is no longer an archive Tessilor can copy; nothing "
                                   "was written.")
                        .arg(shownSource),
                    kCopyTitle);
        return std::nullopt;
    }
    return SavedCopy{copyPath, copy, static_cast<int>(cloned->objects.size())};
}

void FrmMain::saveCopyWithNewGuids() {
    if (document_->shownPath().isEmpty() || !document_->catalog().objd.listed) {
        ShowMessage(this, QStringLiteral("Open an archive with objects first."), kCopyTitle);
        return;
    }
    const std::optional<SavedCopy> saved =
        SaveCopyWithNewGuids(this, openDialog_, document_->path(), document_->shownPath());
    if (!saved)
        return;
    OpenArchiveAt(saved->path);
    ShowMessage(this,
                QStringLiteral("The copy %1 was saved and is now open. %2 %3 a new GUID.")
                    .arg(saved->shown)
                    .arg(saved->objects)
                    .arg(saved->objects == 1 ? QStringLiteral("object got")
                                             : QStringLiteral("objects got")),
                kCopyTitle);
}

} // namespace tessilor
