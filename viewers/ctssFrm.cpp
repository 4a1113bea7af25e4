#include "viewers/ctssFrm.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/string_table_edit.h"
#include "viewers/text_editing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessilor {

namespace {

QPlainTextEdit* MakeTextBox(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

} // namespace

ctssFrm::ctssFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      document_(std::move(document)), catalog_(document_->catalog()) {
    connect(document_.get(), &ArchiveDocument::rewritten, this, &ctssFrm::reload);
    // Another program's change: shown at once, unless texts were typed, which stay.
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, [this] {
        if (!HasTypedTexts())
            reload();
        else
            offerReload();
    });
    // A file removed or moved away: what is shown and typed stays, read-only.
    connect(document_.get(), &ArchiveDocument::removed, this,
            [this] { setEditable(false, ReadOnlyNote(*document_)); });
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Description Editor"));

    Label6 = new QLabel(QStringLiteral("Select CTSS:"), this);
    Combo1 = new QComboBox(this);
    Label1 = new QLabel(QStringLiteral("Select Language:"), this);
    Combo2 = new QComboBox(this);
    Label4 = new QLabel(QStringLiteral("Developer Notes:"), this);
    notes = MakeTextBox(this);
    Label5 = new QLabel(QStringLiteral("Description:"), this);
    desc = MakeTextBox(this);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Label7 = new QLabel(QStringLiteral("Catalog Name:"), this);
    catalogName = new QLineEdit(this);
    reason = new QLabel(this);
    reason->setWordWrap(true);
    Command3 = new QPushButton(QStringLiteral("Save"), this);
    Command3->setAutoDefault(false);
    connect(Command3, &QPushButton::clicked, this, &ctssFrm::Save);
    // Neither button is the window's default: Enter closes nothing.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    // OK saves typed texts first (closing only once they are written or the user drops them by
    // Cancel); Cancel and the frame drop them.
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (!HasTypedTexts() || Save())
            close();
    });
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

    auto* left = new QVBoxLayout;
    left->addWidget(Label6);
    left->addWidget(Combo1);
    left->addWidget(Label1);
    left->addWidget(Combo2);
    left->addWidget(Label7);
    left->addWidget(catalogName);
    left->addWidget(Label4);
    left->addWidget(notes, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label5);
    right->addWidget(desc, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reason, 1);
    reloadButton = MakeReloadButton(this);
    connect(reloadButton, &QPushButton::clicked, this, &ctssFrm::reload);
    buttons->addWidget(reloadButton);
    buttons->addWidget(Command3);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    // A fixed size: no minimize or maximize button and no resizing.
    setFixedSize(560, 340);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            showSelected(index);
    });

    // The CTSS position of the object selected in the main window; -1 when it has none or no
    // row is selected.
    current_ = selected;
    fillCombo();
    {
        const QSignalBlocker quiet(Combo1);
        Combo1->setCurrentIndex(current_ >= 0 && current_ < Combo1->count() ? current_ : -1);
    }
    showSelected(Combo1->currentIndex() >= 0 ? current_ : -1);

    Combo2->addItem(QStringLiteral("01 - US/English"));
    Combo2->setCurrentIndex(0);
    FitToScreen(*this);
}

void ctssFrm::fillCombo() {
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    for (int i = 0; i < catalog_.ctss.count; ++i)
        Combo1->addItem(QStringLiteral(" "));
    // Each object row's catalog name goes in at its CTSS position and pushes the entries from
    // there on one place down, so a chunk that several objects share is named once per object.
    for (const ObjectRow& row : MatchObjectRows(catalog_)) {
        const int index = row.ctssIndex;
        if (index == -1)
            continue;
        const Result<CatalogDescription> read =
            ReadCatalogDescription(document_->path(), catalog_, index);
        if (read)
            Combo1->insertItem(index, ArchiveText(read->catalogName));
    }
}

void ctssFrm::showSelected(int index) {
    current_ = index;
    desc->clear();
    notes->clear();
    catalogName->clear();
    setEditable(false, QString());
    // -1, an object without a CTSS chunk, shows the no-description texts. A position past the
    // table (the entries behind the inserted names) names no chunk and shows nothing.
    const Result<CatalogDescription> read =
        ReadCatalogDescription(document_->path(), catalog_, index);
    if (!read) {
        if (read.error() != ArchiveError::IndexOutsideTable)
            ShowMessage(this,
                        QString::fromStdString(DescribeFailure(read.failure(), document_->path())));
        return;
    }
    desc->setPlainText(ArchiveLines(read->description));
    notes->setPlainText(ArchiveLines(read->developerNotes));
    catalogName->setText(ArchiveText(read->catalogName));
    shownName_ = catalogName->text();
    shownNotes_ = notes->toPlainText();
    shownDescription_ = desc->toPlainText();

    if (index < 0 || !document_->writable()) {
        setEditable(false, index < 0 ? QString() : ReadOnlyNote(*document_));
        return;
    }
    const Result<StringTableBody> editable =
        ReadEditableTable(document_->path(), catalog_, ChunkType::CTSS, index);
    if (!editable) {
        setEditable(false, ReadOnlyReason(editable.failure(), document_->path()));
        return;
    }
    // Each box writes the entry the reader shows in it, or the table stays read-only.
    const auto matched =
        MatchShownTexts(ChunkType::CTSS, editable.value(), {read->catalogName, read->description});
    if (!matched) {
        setEditable(false, ReadOnlyReason(matched.failure(), document_->path()));
        return;
    }
    setEditable(true, QString());
    if (matched->size() < 2) {
        desc->setReadOnly(true);
        reason->setText(QStringLiteral("The description is read-only: no entry of the table holds "
                                       "it."));
    }
}

void ctssFrm::setEditable(bool editable, const QString& why) {
    catalogName->setReadOnly(!editable);
    notes->setReadOnly(!editable);
    desc->setReadOnly(!editable);
    Command3->setEnabled(editable);
    reason->setText(why);
}

void ctssFrm::offerReload() {
    reason->setText(ChangedOnDiskNote());
    reloadButton->show();
}

void ctssFrm::reload() {
    reloadButton->hide();
    catalog_ = document_->catalog();
    const int index = current_;
    fillCombo();
    {
        const QSignalBlocker quiet(Combo1);
        Combo1->setCurrentIndex(index >= 0 && index < Combo1->count() ? index : -1);
    }
    showSelected(index);
}

bool ctssFrm::HasTypedTexts() const {
    return current_ >= 0 && !catalogName->isReadOnly() &&
           (catalogName->text() != shownName_ || notes->toPlainText() != shownNotes_ ||
            desc->toPlainText() != shownDescription_);
}

bool ctssFrm::Save() {
    if (current_ < 0)
        return false;
    struct Field {
        DescriptionField field;
        const char* name;
        QString text;
        bool changed;
    };
    const Field fields[] = {
        {DescriptionField::CatalogName, "catalog name", catalogName->text(),
         catalogName->text() != shownName_},
        {DescriptionField::DeveloperNotes, "developer notes", StoredLines(notes->toPlainText()),
         notes->toPlainText() != shownNotes_},
        {DescriptionField::Description, "description", StoredLines(desc->toPlainText()),
         desc->toPlainText() != shownDescription_},
    };
    std::vector<TextEdit> edits;
    for (const Field& field : fields) {
        if (!field.changed)
            continue;
        auto bytes =
            EncodeTypedText(this, QString::fromLatin1(field.name), field.text, ChunkType::CTSS);
        if (!bytes)
            return false;
        edits.push_back(DescriptionEdit(field.field, std::move(*bytes)));
    }
    if (edits.empty() || !AskBeforeTextWrite(this, document_->backedUp()))
        return false;
    return WriteTextsOfTable(this, *document_, catalog_, ChunkType::CTSS, current_, edits,
                             Combo1->currentText());
}

void ctssFrm::reject() {
    // Cancel, Escape and the frame close the window; typed texts only after a question.
    if (HasTypedTexts() &&
        !ConfirmDiscard(this, QStringLiteral("the description of ") + Combo1->currentText()))
        return;
    QDialog::reject();
}

} // namespace tessilor
