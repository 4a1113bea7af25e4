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
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// The program's options. Help and version are the program's own rather than the parser's
// stock ones, whose help would also list "-?" and "--help-all".
struct ProgramOptions {
    QCommandLineOption allEditors{QStringLiteral("all-editors"),
                                  QStringLiteral("also offer the resource windows in the EDIT "
                                                 "pop-up: palettes, descriptions, draw groups, "
                                                 "strings, BHAV and pie menus")};
    QCommandLineOption folder{QStringLiteral("folder"),
                              QStringLiteral("also show every object of the archives under DIR in "
                                             "the Downloads browser"),
                              QStringLiteral("DIR")};
    QCommandLineOption quitWhenShown{QStringLiteral("quit-when-shown"),
                                     QStringLiteral("end once the object list has first been "
                                                    "shown (with FILE, filled with its objects): "
                                                    "times a start-up")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this help and end")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("show the version and end")};
};

void DescribeTo(QCommandLineParser& parser, const ProgramOptions& options) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Opens the desktop editor for Kelmies object archives (IFF files); with\n"
                       "FILE, opens that archive at start."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the archive to open"),
                                 QStringLiteral("[FILE]"));
    parser.addOptions(
        {options.allEditors, options.folder, options.quitWhenShown, options.help, options.version});
}

// The parser's help under the program's usage line; the parser names the program by the path it
// was started with, which a help text has no use for.
QString UsageText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstLineEnd, QStringLiteral("Usage: tessilor [FILE]"));
    return text;
}

// What the parser refused, naming an unknown option as it was typed ("--frobnicate"), where the
// parser's own text names it without its dashes.
QString ParseProblem(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        QString name = argument.section(QLatin1Char('='), 0, 0);
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        if (argument.startsWith(QLatin1Char('-')) && name == unknown.front())
            return QStringLiteral("unknown option \"%1\"").arg(argument);
    }
    return parser.errorText();
}

void Print(std::FILE* out, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), out);
}

// The arguments as the system handed them over, before the toolkit exists: only help and version
// are looked at here, so the toolkit's own options (-platform, -style) do no harm yet.
QStringList ArgumentsBeforeTheToolkit(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

#ifndef Q_OS_WIN
// The argument whose decoded text is the file the parser found, as its bytes: a file name need
// not be valid UTF-8. The toolkit has taken its own options out of argv by now, so argv and the
// parsed arguments are the same list. The last match is the file: a value of --folder that reads
// the same stands before it or is the same bytes.
std::string FileArgumentBytes(int argc, char** argv, const QString& file) {
    for (int i = argc - 1; i > 0; --i) {
        if (QString::fromLocal8Bit(argv[i]) == file)
            return argv[i];
    }
    return file.toStdString();
}
#endif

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
    const ProgramOptions options;
    {
        // Help and version need no display, so they are answered before the toolkit starts.
        QCommandLineParser early;
        DescribeTo(early, options);
        (void)early.parse(ArgumentsBeforeTheToolkit(argc, argv)); // the toolkit's options fail
        if (early.isSet(options.help)) {
            Print(stdout, UsageText(early));
            return 0;
        }
        if (early.isSet(options.version)) {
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

    QCommandLineParser parser;
    DescribeTo(parser, options);
    if (!parser.parse(QCoreApplication::arguments()) || parser.positionalArguments().size() > 1) {
        const QString problem = parser.errorText().isEmpty()
                                    ? QStringLiteral("unexpected argument \"%1\"")
                                          .arg(parser.positionalArguments().value(1))
                                    : ParseProblem(parser);
        Complain(problem);
        Print(stderr, UsageText(parser));
        return 2;
    }
    const bool allEditors = parser.isSet(options.allEditors);
    const bool quitWhenShown = parser.isSet(options.quitWhenShown);
    const QString folder = parser.value(options.folder);
    const bool fileGiven = !parser.positionalArguments().isEmpty();
    // Windows hands narrow arguments over in its ANSI code page; Qt keeps the UTF-16 ones.
    const QString file = parser.positionalArguments().value(0);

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
        window.objectListViewport()->installEventFilter(&quitter);
    window.show();
    // Timed or scripted, a failure ends the program with its reason instead of a message box
    // that nobody is there to answer.
    using Shown = tessilor::FrmMain::FailureShown;
    const Shown failures = quitWhenShown ? Shown::No : Shown::InMessageBox;
    tessilor::ArchiveOpening opening;
    if (fileGiven) {
#ifdef Q_OS_WIN
        opening = window.OpenArchiveFile(file, failures);
#else
        // As bytes: a file name need not be valid UTF-8.
        opening = window.OpenArchiveAt(FileArgumentBytes(argc, argv, file), failures);
#endif
    }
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
