/*
 * Gives every window test a fixture. MessageLog and FileDialogLog install responders that record
 * each request and hand out the next scripted answer. SettingsFolder points both QSettings scopes
 * at one temporary folder, set up once per run, and AppTest empties that folder before it builds
 * and shows a main window. Archives that a test opens are written to TempArchive files, which
 * files_ holds until the fixture goes. TestArchive assembles OBJD, BMP_ and CTSS chunks from plain
 * test data, and the mouse helpers send QTest events at a given point or at the widget's centre.
 */
#include "tests/app/app_fixture.h"

#include "app/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QWidget>

namespace tessilor::testing {

// The responder's lambda captures this; as a member, the responder goes with the log. Each request
// is recorded before an answer is picked, so shown also counts boxes that got the default.
MessageLog::MessageLog()
    : responder_([this](const MessageRequest& request) {
          shown.push_back(request);
          // Once the script runs out, every further box gets Ok. For example, answers {Cancel}
          // gives Cancel to the first box and Ok to the second.
          if (answers.empty())
              return MessageAnswer::Ok;
          const MessageAnswer answer = answers.front();
          answers.pop_front();
          return answer;
      }) {}

FileDialogLog::FileDialogLog()
    : responder_([this](const FileDialogRequest& request) {
          shown.push_back(request);
          // An exhausted script returns an empty QString, which the dialog code takes as a cancel.
          if (answers.empty())
              return QString();
          const QString answer = answers.front();
          answers.pop_front();
          return answer;
      }) {}

std::filesystem::path SettingsFolder() {
    // The function-local static runs this setup once per process, so every AppTest shares one
    // folder and the paths are set only once.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = MakeTempFolder();
#ifdef _WIN32
        // Windows keeps the system's store in the registry, which setPath cannot move: the
        // settings live in files there instead.
        UseSettingsFilesForTests();
#endif
        // Both scopes use the same format. The system scope gets the folder itself and the user
        // scope its subfolder "user", so removing the folder clears both.
        QSettings::setPath(SettingsFormat(), QSettings::SystemScope,
                           QString::fromStdString(made.string()));
        // The user's own settings (the recent files) live apart from the system's.
        QSettings::setPath(SettingsFormat(), QSettings::UserScope,
                           QString::fromStdString((made / "user").string()));
        return made;
    }();
    return folder;
}

AppTest::AppTest()
    : programFolder(QCoreApplication::applicationDirPath().toStdString()),
      workFolder(MakeTempFolder()) {
    // Removing and recreating the folder gives each test an empty store, the user subfolder
    // included, before the window is made.
    const std::filesystem::path settings = SettingsFolder();
    std::filesystem::remove_all(settings);
    std::filesystem::create_directories(settings);
    RestartMainWindow();
}

AppTest::~AppTest() {
    // The window is destroyed first, so closeAllWindows meets only the parentless windows that
    // remain.
    window_.reset();
    // Windows without a parent (the about box) go when the events are processed.
    QApplication::closeAllWindows();
    QApplication::processEvents();
    // Only workFolder is removed here. The kept archive files go when files_ is destroyed, and the
    // settings folder is emptied by the next test.
    std::filesystem::remove_all(workFolder);
}

FrmMain& AppTest::RestartMainWindow() {
    // Resetting first destroys the old window before the new one is built, so two main windows
    // never exist at once.
    window_.reset();
    window_ = std::make_unique<FrmMain>();
    window_->show();
    return *window_;
}

std::string AppTest::KeepFile(const Bytes& bytes, std::string_view name) {
    // files_ owns each file until the fixture is destroyed, so the returned path stays valid for
    // the whole test.
    files_.push_back(std::make_unique<TempArchive>(bytes, name));
    return files_.back()->path();
}

std::string AppTest::Open(const Bytes& archive, std::string_view name) {
    const std::string path = KeepFile(archive, name);
    main().OpenArchiveFile(QString::fromStdString(path));
    return path;
}

std::vector<std::string> AppTest::TakeOfferedEditItems() {
    std::vector<std::string> offered;
    QMenu* menu = main().controls().mnuEdit;
    // A pop-up that is not showing yields an empty list instead of its hidden items.
    if (!menu->isVisible())
        return offered;
    // Hidden actions are skipped, so the list holds only what is offered, in menu order.
    for (const QAction* item : menu->actions())
        if (item->isVisible())
            offered.push_back(item->text().toStdString());
    menu->hide();
    return offered;
}

namespace {

QPoint PointIn(QWidget* widget, QPoint at) {
    // QPoint(-1, -1), the helpers' default, means the centre. Any other point, even one outside
    // the widget, is used as given.
    return at == QPoint(-1, -1) ? widget->rect().center() : at;
}

} // namespace

void Press(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mousePress(widget, button, Qt::NoModifier, PointIn(widget, at));
}

void Release(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mouseRelease(widget, button, Qt::NoModifier, PointIn(widget, at));
}

void Click(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mouseClick(widget, button, Qt::NoModifier, PointIn(widget, at));
}

void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, PointIn(widget, at));
}

Bytes SolidBitmap(int width, int height) {
    return BitmapFile(width, height, [](int, int) { return Rgb{40, 120, 200}; });
}

QSize TestThumbnailSize(int j) {
    // Thumbnail j is 20 + j by 10 + j pixels. For example, j = 2 gives 22 by 12, so no two
    // thumbnails of one archive share a size.
    return {20 + j, 10 + j};
}

Bytes TestArchive(const std::vector<TestObject>& objects,
                  const std::vector<std::int16_t>& thumbnailIds,
                  const std::vector<TestDescription>& descriptions) {
    ArchiveBuilder builder;
    for (const TestObject& object : objects) {
        ObjectData data;
        data.price(object.price).catalogId(object.catalogId).room(object.room).type(object.type);
        // The four GUID bytes go at byte 28 of the object data, in array order.
        data.bytes(28, {object.guid[0], object.guid[1], object.guid[2], object.guid[3]});
        builder.addListedChunk("OBJD", object.id, object.label, data);
    }
    // Entry j's value becomes the chunk ID, while j picks both the bitmap's size and the label
    // "thumb j".
    for (std::size_t j = 0; j < thumbnailIds.size(); ++j) {
        const QSize size = TestThumbnailSize(static_cast<int>(j));
        builder.addListedChunk(
            "BMP_", static_cast<std::uint16_t>(thumbnailIds[j]), "thumb " + std::to_string(j),
            SolidBitmap(size.width(), size.height()), "thumb " + std::to_string(j));
    }
    for (const TestDescription& description : descriptions)
        builder.addListedChunk(
            "CTSS", static_cast<std::uint16_t>(description.id), "catalog",
            StringTableData({{1, description.name, ""}, {1, description.text, ""}}));
    return builder.build();
}

} // namespace tessilor::testing
