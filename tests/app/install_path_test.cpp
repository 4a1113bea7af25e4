// Windows: the open dialog starts in the game's folder, read from the key its installer writes in
// HKEY_LOCAL_MACHINE, in the registry's 32-bit view (WOW6432Node, where the 32-bit game's
// installer writes it) or in the native one. The key is written with the system's own reg, as an
// installer or a user would. scripts/test-windows runs this under wine, in a registry of its
// own; on a real machine it needs administrator rights and leaves the maker's key alone where it
// finds one.

#include "app/FrmMain.h"
#include "app/file_dialog.h"
#include "app/settings_store.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace tessilor::testing {
namespace {

const QString kKey = QStringLiteral("HKLM\\Software\\Orvane\\The Kelmies");
const QString kMaker = QStringLiteral("HKLM\\Software\\Orvane");

enum class View { Bits32, Bits64 };

QString ViewOption(View view) {
    return view == View::Bits32 ? QStringLiteral("/reg:32") : QStringLiteral("/reg:64");
}

// Runs reg with `arguments`; true when it succeeded.
bool Reg(const QStringList& arguments) {
    QProcess reg;
    reg.start(QStringLiteral("reg"), arguments);
    return reg.waitForFinished(60000) && reg.exitStatus() == QProcess::NormalExit &&
           reg.exitCode() == 0;
}

bool KeyExists(View view, const QString& key = kKey) {
    return Reg({QStringLiteral("query"), key, ViewOption(view)});
}

void DeleteKey(View view, const QString& key = kKey) {
    if (KeyExists(view, key)) {
        ASSERT_TRUE(Reg({QStringLiteral("delete"), key, QStringLiteral("/f"), ViewOption(view)}));
    }
}

class InstallPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (KeyExists(View::Bits32, kMaker) || KeyExists(View::Bits64, kMaker))
            GTEST_SKIP() << "this machine holds the maker's key HKLM\\Software\\Orvane, which a "
                            "test must not change";
        const bool written =
            Reg({QStringLiteral("add"), kKey, QStringLiteral("/v"), QStringLiteral("Probe"),
                 QStringLiteral("/d"), QStringLiteral("x"), QStringLiteral("/f")});
        if (!written)
            GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs administrator rights";
        cleanUp_ = true;
        DeleteKey(View::Bits32);
        DeleteKey(View::Bits64);
    }
    void TearDown() override {
        if (!cleanUp_)
            return;
        DeleteKey(View::Bits32, kMaker);
        DeleteKey(View::Bits64, kMaker);
    }

  private:
    bool cleanUp_ = false;
};

struct Written {
    View view;
    QString folder;
};

struct InstallPathCase {
    const char* what;
    std::vector<Written> written;
    QString expected;
};

TEST_F(InstallPathTest, TheOpenDialogStartsInTheFolderTheRegistryNames) {
    const QString unicode = QStringLiteral("C:\\Spiele\\Die Kelmies \u2013 Jos\u00e9");
    const InstallPathCase cases[] = {
        {"no key", {}, QStringLiteral("No Name")},
        {"the 32-bit view",
         {{View::Bits32, QStringLiteral("C:\\Games\\Kelmies")}},
         QStringLiteral("C:\\Games\\Kelmies")},
        {"the native view",
         {{View::Bits64, QStringLiteral("D:\\Kelmies")}},
         QStringLiteral("D:\\Kelmies")},
        {"both views: the game's own, the 32-bit one, wins",
         {{View::Bits64, QStringLiteral("D:\\Other")}, {View::Bits32, QStringLiteral("C:\\Game")}},
         QStringLiteral("C:\\Game")},
        {"a folder with non-ASCII letters", {{View::Bits32, unicode}}, unicode},
    };
    for (const InstallPathCase& test : cases) {
        SCOPED_TRACE(test.what);
        DeleteKey(View::Bits32);
        DeleteKey(View::Bits64);
        for (const Written& value : test.written)
            ASSERT_TRUE(Reg({QStringLiteral("add"), kKey, QStringLiteral("/v"),
                             QStringLiteral("InstallPath"), QStringLiteral("/t"),
                             QStringLiteral("REG_SZ"), QStringLiteral("/d"), value.folder,
                             QStringLiteral("/f"), ViewOption(value.view)}));
        EXPECT_EQ(ReadInstallPath(), test.expected);

        // The main window reads the folder as it starts, and its open dialog starts there.
        std::optional<QString> shownFolder;
        const ScopedFileDialogResponder responder([&](const FileDialogRequest& request) {
            shownFolder = request.initialFolder;
            return QString();
        });
        FrmMain window;
        window.OpenArchive();
        ASSERT_TRUE(shownFolder.has_value());
        EXPECT_EQ(*shownFolder, test.expected + QStringLiteral("\\"));
    }
}

} // namespace
} // namespace tessilor::testing
