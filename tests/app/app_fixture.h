#pragma once
// What every window test shares: a QApplication on the offscreen platform (app_test_main.cpp),
// the message boxes and file dialogs answered by script and recorded, an empty system settings
// store, and a main window.
//
// A test builds its archive with tests/support/archive_builder.h and opens it with Open().

#include "app/FrmMain.h"
#include "app/file_dialog.h"
#include "app/message_box.h"
#include "tests/support/archive_builder.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

class QWidget;

namespace tessilor::testing {

// Records every message box; answers from `answers` in order, then OK.
class MessageLog {
  public:
    MessageLog();
    std::vector<MessageRequest> shown;
    std::deque<MessageAnswer> answers;

  private:
    ScopedMessageResponder responder_;
};

// Records every file dialog; answers from `answers` in order (an empty text cancels), then
// cancels.
class FileDialogLog {
  public:
    FileDialogLog();
    std::vector<FileDialogRequest> shown;
    std::deque<QString> answers;

  private:
    ScopedFileDialogResponder responder_;
};

// The folder of the system settings store during the tests, with the user's settings in its
// subfolder "user"; emptied by every AppTest.
std::filesystem::path SettingsFolder();

class AppTest : public ::testing::Test {
  protected:
    AppTest();
    ~AppTest() override;

    // A new main window (after a change of the settings store, say); the old one goes away.
    FrmMain& RestartMainWindow();
    FrmMain& main() { return *window_; }

    // Writes the archive to a file of its own, kept until the test ends, and opens it as the
    // open dialog would. Returns the file's path.
    std::string Open(const Bytes& archive, std::string_view name = "archive.iff");
    // A file kept until the test ends.
    std::string KeepFile(const Bytes& bytes, std::string_view name);

    // The names of the EDIT items that the pop-up shows, in menu order; empty when no pop-up
    // is open. Closes the pop-up.
    std::vector<std::string> TakeOfferedEditItems();

    MessageLog messages;
    FileDialogLog fileDialogs;
    // The folder of the running program (the test's own), which the program never writes into.
    const std::filesystem::path programFolder;
    std::filesystem::path workFolder; // for files a test writes

  private:
    std::unique_ptr<FrmMain> window_;
    std::vector<std::unique_ptr<TempArchive>> files_;
};

// Mouse actions as a person makes them, at a point of the widget (its centre by default).
void Press(QWidget* widget, Qt::MouseButton button, QPoint at = QPoint(-1, -1));
void Release(QWidget* widget, Qt::MouseButton button, QPoint at = QPoint(-1, -1));
void Click(QWidget* widget, Qt::MouseButton button, QPoint at = QPoint(-1, -1));
void DoubleClick(QWidget* widget, QPoint at = QPoint(-1, -1));

// --- Archives ---------------------------------------------------------------------------

// A one-colour bitmap file; tests tell thumbnails apart by their sizes.
Bytes SolidBitmap(int width, int height);

// An object of the test archives: its label, chunk ID, catalog ID, price, room, type and the
// GUID's four bytes in file order.
struct TestObject {
    std::string label;
    std::uint16_t id = 128;
    std::int16_t catalogId = 0;
    std::int16_t price = 0;
    std::uint16_t room = 0;
    std::uint16_t type = 0;
    std::array<std::uint8_t, 4> guid{};
};

// The objects, then one BMP_ chunk per catalog ID in `thumbnailIds` (entry j a SolidBitmap of
// 20 + j by 10 + j pixels), then a CTSS chunk per `descriptions` entry (ID, name, text).
struct TestDescription {
    std::int16_t id;
    std::string name;
    std::string text;
};
Bytes TestArchive(const std::vector<TestObject>& objects,
                  const std::vector<std::int16_t>& thumbnailIds = {},
                  const std::vector<TestDescription>& descriptions = {});

// The size of thumbnail j of a TestArchive.
QSize TestThumbnailSize(int j);

} // namespace tessilor::testing
