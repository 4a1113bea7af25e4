// tessilor: the desktop editor. Starts the main window and, when given a file, opens it as if it
// had been chosen in the open dialog.
//
//   tessilor [FILE]
//   tessilor --all-editors [FILE]   also offers the resource windows
//   tessilor --quit-when-shown [FILE]   ends once the object list is first shown (for timing);
//                                       exit 3 or 4 when FILE is no archive or cannot be read
//   tessilor --folder DIR [FILE]   also opens the Downloads browser; exit 4 when DIR is no folder

#include "app/FrmMain.h"
#include "app/deferred_icon.h"
#include "app/program_icon.h"
#include "iff/atomic_file.h"
#include "iff/standard_streams.h"

#include "tessilor_version.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QListWidget>
#include <QStyleFactory>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs(
        "Usage: tessilor [FILE]\n"
        "Opens the desktop editor for Kelmies object archives (IFF files); with FILE, opens\n"
        "that archive at start.\n"
        "  --all-editors  also offer the resource windows in the EDIT pop-up: palettes,\n"
        "                 descriptions, draw groups, strings, BHAV and pie menus\n"
        "  --folder DIR   also show every object of the archives under DIR in the Downloads\n"
        "                 browser\n"
        "  --quit-when-shown  end once the object list has first been shown (with FILE,\n"
        "                 filled with its objects): times a start-up\n"
        "  -h, --help     show this help and end\n"
        "  -v, --version  show the version and end\n",
        out);
}

// Exit statuses shared with tessilor-cli: 3 a file that is not a scannable archive, 4 a file or
// folder that cannot be read.
constexpr int kNotScanned = 3;
constexpr int kCannotRead = 4;

// A failure on standard error, on one line.
void Complain(QString message) {
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "tessilor: %s\n", message.toLocal8Bit().constData());
}

bool Is(const char* argument, const char* shortName, const char* longName) {
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

// One look on every desktop: the windows have fixed sizes with every control at its place, so
// the style and the font are chosen such that every text fits.
void SetProgramLook(QApplication& application) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    application.setStyle(tessilor::StyleWithDeferredIcons(fusion));
#ifdef Q_OS_WIN
    // Windows has no DejaVu Sans: the program brings it along, in fonts/ beside itself.
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
#endif
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    application.setFont(font);
    application.setWindowIcon(tessilor::ProgramIcon());
}

// Ends the program once the watched widget has been painted for the first time. The archive of
// the command line is opened before the event loop starts, so the first paint of the list shows
// its rows.
class QuitWhenShown : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    tessilor::OpenClosedStandardStreams();
    // Help and version need no display, so they are answered before the toolkit starts.
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], "-h", "--help")) {
            PrintUsage(stdout);
            return 0;
        }
        if (Is(argv[i], "-v", "--version")) {
            std::printf("tessilor %s\n", TESSILOR_VERSION);
            return 0;
        }
    }

#ifdef SIGXFSZ
    // A write past the file-size limit fails like a full disk and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // What a write could not keep of a replaced file, and leftovers it removed.
    tessilor::SetNoticeSink(
        [](const std::string& notice) { std::fprintf(stderr, "tessilor: %s\n", notice.c_str()); });

    QApplication application(argc, argv); // takes the toolkit's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Tessilor"));
    QApplication::setApplicationVersion(QStringLiteral(TESSILOR_VERSION));
    // The desktop matches the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelmies.Tessilor"));

    const char* file = nullptr;
#ifdef Q_OS_WIN
    QString wideFile;
#endif
    bool allEditors = false;
    bool quitWhenShown = false;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0) {
            if (i + 1 >= argc) {
                std::fputs("tessilor: --folder needs DIR\n", stderr);
                return 2;
            }
            folder = QCoreApplication::arguments().value(++i);
            continue;
        }
        if (std::strcmp(argv[i], "--all-editors") == 0) {
            allEditors = true;
            continue;
        }
        if (std::strcmp(argv[i], "--quit-when-shown") == 0) {
            quitWhenShown = true;
            continue;
        }
        if (argv[i][0] == '-' || file != nullptr) {
            std::fprintf(stderr, "tessilor: unexpected argument \"%s\"\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
        file = argv[i];
#ifdef Q_OS_WIN
        // Windows hands narrow arguments over in its ANSI code page; Qt keeps the UTF-16 ones.
        wideFile = QCoreApplication::arguments().value(i);
#endif
    }

    // A folder that cannot be browsed ends the program before any window, as a file that cannot
    // be read ends tessilor-cli.
    if (!folder.isEmpty()) {
        if (const QString problem = tessilor::FolderProblem(folder); !problem.isEmpty()) {
            Complain(problem);
            return kCannotRead;
        }
    }

    SetProgramLook(application);
    tessilor::FrmMain window;
    window.setAllEditors(allEditors);
    QuitWhenShown quitter;
    if (quitWhenShown)
        window.controls().List1->viewport()->installEventFilter(&quitter);
    window.show();
    // Timed or scripted, a failure ends the program with its reason instead of a message box
    // that nobody is there to answer.
    using Shown = tessilor::FrmMain::FailureShown;
    const Shown failures = quitWhenShown ? Shown::No : Shown::InMessageBox;
    tessilor::ArchiveOpening opening;
#ifdef Q_OS_WIN
    if (file != nullptr)
        opening = window.OpenArchiveFile(wideFile, failures);
#else
    if (file != nullptr)
        opening = window.OpenArchiveAt(file, failures); // as bytes: need not be valid UTF-8
#endif
    if (opening.status != tessilor::ArchiveOpening::Status::Read && failures == Shown::No) {
        using Status = tessilor::ArchiveOpening::Status;
        // The reason of a file that cannot be opened names it; a scan's reason does not.
        Complain(opening.status == Status::CannotOpen
                     ? opening.text
                     : window.document().shownPath() + QStringLiteral(": ") + opening.text);
        return opening.status == Status::CannotOpen ? kCannotRead : kNotScanned;
    }
    if (!folder.isEmpty())
        window.OpenFolder(folder);
    return QApplication::exec();
}
