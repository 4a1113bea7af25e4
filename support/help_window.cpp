/*
 * Turns the man page's roff text into the HTML the help window shows, line by line. Each line is
 * either a request, picked apart by Arguments, or running text. Font requests go through Fonts,
 * and every piece of text ends in Inline, which turns escapes and font changes into tags and
 * escapes HTML. ManPageAsHtml keeps two flags for .TP lists, so a term line and the paragraph
 * after it become a dt and dd pair. HelpWindow reads the page from the program's resources and
 * shows the result.
 */
#include "support/help_window.h"

#include "app/screen_fit.h"

#include <QFile>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tessilor {

namespace {

// The words of a request line; "two words" in quotes are one.
QStringList Arguments(const QString& line) {
    // Only spaces split words, so runs of spaces give no empty words. The quote marks themselves
    // are dropped, and `any` keeps a pair of quotes with nothing between them as an empty word.
    // Example: a "b c" "" gives a, b c and an empty word.
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    return words;
}

// Text with its escapes and font changes as HTML.
QString Inline(const QString& text) {
    QString html;
    QString open; // the tag of the font in effect, "" for roman
    // Fonts never nest: each change closes the tag in effect before opening the next one. So \fB
    // then \fI gives <b>…</b><i>…</i>, and \fR or any other font letter just closes the open tag.
    const auto setFont = [&](const QString& tag) {
        if (!open.isEmpty())
            html += QStringLiteral("</") + open + QLatin1Char('>');
        open = tag;
        if (!open.isEmpty())
            html += QLatin1Char('<') + open + QLatin1Char('>');
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no next character and is output as itself. A \f with no
        // letter after it drops the backslash and outputs the f.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('f') && i + 2 < text.size()) {
                const QChar font = text[i + 2];
                setFont(font == QLatin1Char('B')   ? QStringLiteral("b")
                        : font == QLatin1Char('I') ? QStringLiteral("i")
                                                   : QString());
                i += 2;
            } else if (next == QLatin1Char('(') && text.mid(i + 2, 2) == QStringLiteral("em")) {
                html += QChar(0x2014);
                // Together with the loop's ++i, this skips the four characters after the
                // backslash's start: \, (, e, m.
                i += 3;
            } else if (next == QLatin1Char('&')) {
                ++i; // a zero-width mark
            } else {
                html += QString(next).toHtmlEscaped(); // \- and \\ and the like: the character
                ++i;
            }
        } else {
            html += QString(c).toHtmlEscaped();
        }
    }
    // Closes a font left open at the end, so "\fBbold" still gives "<b>bold</b>".
    setFont(QString());
    return html;
}

// .B, .I and the alternating requests (.BR, .RB, .IR, .RI, .BI, .IB).
QString Fonts(const QString& request, const QStringList& words) {
    const auto tagOf = [](QChar font) {
        return font == QLatin1Char('B')   ? QStringLiteral("b")
               : font == QLatin1Char('I') ? QStringLiteral("i")
                                          : QString();
    };
    QString html;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A one-letter request sets every word in that font. A two-letter one alternates by word
        // index with no space between words, so ".RB [ \-\-all ]" gives "[<b>--all</b>]"; R has no
        // tag and stays plain.
        const QChar font = request.size() == 1 ? request[0] : request[i % 2];
        const QString tag = tagOf(font);
        const QString word = Inline(words[i]);
        html += tag.isEmpty() ? word
                              : QLatin1Char('<') + tag + QLatin1Char('>') + word +
                                    QStringLiteral("</") + tag + QLatin1Char('>');
        if (request.size() == 1 && i + 1 < words.size())
            html += QLatin1Char(' '); // .B and .I keep the spaces between their words
    }
    return html;
}

} // namespace

QString ManPageAsHtml(const QString& roff) {
    QString html;
    bool inList = false;   // inside <dl> after a .TP
    bool termNext = false; // the next line is a .TP's term
    const auto closeList = [&] {
        if (inList)
            html += QStringLiteral("</dd></dl>");
        inList = false;
    };
    // Trimming each line also drops a trailing \r. An empty line becomes a lone space, or an empty
    // term if a .TP is waiting.
    const QStringList lines = roff.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        QString rendered;
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            // The request is everything between the leading mark and the first space. ".SH
            // OPTIONS" has its space at 3, so mid(1, 2) gives "SH".
            const QString request = line.mid(1, space < 0 ? -1 : space - 1);
            const QStringList words = space < 0 ? QStringList() : Arguments(line.mid(space + 1));
            if (request == QStringLiteral("SH") || request == QStringLiteral("SS")) {
                closeList();
                const QString level =
                    request == QStringLiteral("SH") ? QStringLiteral("h2") : QStringLiteral("h3");
                html += QLatin1Char('<') + level + QLatin1Char('>') + Inline(words.join(' ')) +
                        QStringLiteral("</") + level + QLatin1Char('>');
                continue;
            }
            if (request == QStringLiteral("PP") || request == QStringLiteral("P") ||
                request == QStringLiteral("LP")) {
                closeList();
                html += QStringLiteral("<p>");
                continue;
            }
            // A second .TP inside a list closes the previous definition but keeps the same dl. The
            // list is closed only by .SH, .SS, a paragraph request or the end of the page.
            if (request == QStringLiteral("TP")) {
                if (!inList)
                    html += QStringLiteral("<dl>");
                else
                    html += QStringLiteral("</dd>");
                inList = true;
                termNext = true;
                continue;
            }
            if (request == QStringLiteral("br")) {
                html += QStringLiteral("<br>");
                continue;
            }
            static const QStringList kFontRequests = {QStringLiteral("B"),  QStringLiteral("I"),
                                                      QStringLiteral("BR"), QStringLiteral("RB"),
                                                      QStringLiteral("IR"), QStringLiteral("RI"),
                                                      QStringLiteral("BI"), QStringLiteral("IB")};
            if (!kFontRequests.contains(request))
                continue; // .TH, comments and anything else show nothing
            rendered = Fonts(request, words);
        } else {
            rendered = Inline(line);
        }
        if (termNext) {
            // Example: ".TP", ".I FILE", "Open it." gives <dl><dt><i>FILE</i></dt><dd>Open it.
            // </dd></dl>.
            html += QStringLiteral("<dt>") + rendered + QStringLiteral("</dt><dd>");
            termNext = false;
        } else {
            html += rendered + QLatin1Char(' ');
        }
    }
    closeList();
    return html;
}

// Qt::Window makes it a separate resizable window while still a child of owner, and
// WA_DeleteOnClose frees it when closed.
HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessilor Help"));
    resize(640, 560);
    text = new QTextBrowser(this);
    text->setOpenExternalLinks(false);
    // The page is built into the program's resources and read as UTF-8. If it cannot be opened, a
    // short plain-text notice is shown instead.
    QFile page(QStringLiteral(":/manual/tessilor.1"));
    if (page.open(QIODevice::ReadOnly))
        text->setHtml(ManPageAsHtml(QString::fromUtf8(page.readAll())));
    else
        text->setPlainText(QStringLiteral("The manual is missing from this build; see "
                                          "tessilor(1)."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    FitToScreen(*this);
}

} // namespace tessilor
