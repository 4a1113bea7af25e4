// The Downloads browser's figures on one folder, in one run of the real window (offscreen or on
// the display):
//
//   first_rows_ms      from ReadFolder to the first paint of the table that shows a row
//   all_rows_ms        from ReadFolder to the end of the reading
//   longest_gap_ms     the longest wait between two ticks of a 10 ms timer while the folder is
//                      read: how long the window stopped answering at worst
//   slowest_screen_ms  scrolling the full list from top to bottom one screen at a time, each
//                      screen painted with its thumbnails: the slowest screen
//   drawn_ms           with --drawn, from the end of the scroll until the drawings the scroll
//                      asked for (those not passed over) are all made
//   rows               the rows listed
//   max_resident_mb    the most memory resident at any time, thumbnails of the last screen drawn
//
//   browser_bench [--drawn] DIR [Qt options]
//
// With --drawn the browser shows the objects drawn from their sprites (View > Drawn Objects)
// instead of their catalog thumbnails.

#include "app/downloads_browser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Notes the first paint of the table's viewport once it has a row to show.
class FirstRowsPaint : public QObject {
  public:
    FirstRowsPaint(QTableView* table, QElapsedTimer& clock) : table_(table), clock_(clock) {}
    qint64 at = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at < 0 && event->type() == QEvent::Paint && table_->model()->rowCount() > 0)
            at = clock_.elapsed();
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableView* table_;
    QElapsedTimer& clock_;
};

// The most memory the program has held resident at once.
double PeakResidentMegabytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // What Qt's options left: the folder and --drawn, in either order.
    QString folder;
    bool drawn = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--drawn") == 0)
            drawn = true;
        else if (folder.isEmpty())
            folder = QString::fromLocal8Bit(argv[k]);
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: browser_bench [--drawn] DIR [Qt options]\n");
        return 2;
    }

    tessilor::DownloadsBrowser browser([](const std::string&, int) {});
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    browser.model().setDrawnObjects(drawn);
    browser.resize(1000, 640);
    browser.show();

    QElapsedTimer clock;
    FirstRowsPaint firstRows(browser.table, clock);
    browser.table->viewport()->installEventFilter(&firstRows);

    qint64 lastTick = 0, longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - lastTick > 25 && qEnvironmentVariableIsSet("BROWSER_BENCH_GAPS"))
            std::fprintf(stderr, "gap of %lld ms ending at %lld ms, %d rows\n",
                         static_cast<long long>(now - lastTick), static_cast<long long>(now),
                         browser.model().rowCount());
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    qint64 allRows = -1;
    QObject::connect(&browser, &tessilor::DownloadsBrowser::readingFinished, [&] {
        allRows = clock.elapsed();
        ticks.stop();
        application.quit();
    });
    clock.start();
    ticks.start();
    browser.ReadFolder(folder);
    QApplication::exec();
    // The last gap runs to the end of the reading.
    longestGap = std::max(longestGap, allRows - lastTick);

    // One screen at a time, from the top, each painted at once with its thumbnails.
    QScrollBar* scroll = browser.table->verticalScrollBar();
    scroll->setValue(0);
    qint64 slowestScreen = 0;
    for (int value = 0;; value += scroll->pageStep()) {
        scroll->setValue(std::min(value, scroll->maximum()));
        QElapsedTimer screen;
        screen.start();
        // Rendered whether or not the platform shows the window: every row on screen is drawn.
        browser.table->viewport()->grab();
        QCoreApplication::processEvents();
        slowestScreen = std::max(slowestScreen, screen.elapsed());
        if (value >= scroll->maximum())
            break;
    }

    qint64 drawnMs = -1;
    if (drawn) {
        QElapsedTimer waiting;
        waiting.start();
        while (browser.model().drawingsPending() > 0 && waiting.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        drawnMs = waiting.elapsed();
    }

    if (drawn)
        std::printf("drawn_ms %lld\n", static_cast<long long>(drawnMs));
    std::printf("first_rows_ms %lld\nall_rows_ms %lld\nlongest_gap_ms %lld\nslowest_screen_ms "
                "%lld\nrows %d\nmax_resident_mb %.1f\n",
                static_cast<long long>(firstRows.at), static_cast<long long>(allRows),
                static_cast<long long>(longestGap), static_cast<long long>(slowestScreen),
                browser.model().rowCount(), PeakResidentMegabytes());
    return 0;
}
