/*
 * Plain-text editor that converts line breaks at its edges: setText() takes CR LF, CR or LF, the
 * document keeps paragraphs, and text() gives back CR LF. Both readers, text() and lines(), go
 * through rawText(), so no-break spaces survive. A new memo wraps its words and shows no scroll
 * bars.
 */
#include "platform/ui/Memo.h"

#include <QTextDocument>

namespace qev::ui {
namespace {

const QChar kParagraphSeparator(0x2029);

// The document's text as stored: toPlainText() would also turn no-break spaces into blanks.
QString rawText(const QTextDocument& document) {
    QString text = document.toRawText();
    // toRawText() parts paragraphs with U+2029, while both callers look for LF.
    text.replace(kParagraphSeparator, u'\n');
    return text;
}

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setWordWrap(true);
    setScrollBars(ScrollBars::None);
}

QString Memo::text() const {
    QString text = rawText(*document());
    text.replace(u'\n', QLatin1String("\r\n"));
    return text;
}

void Memo::setText(const QString& text) {
    QString normalised = text;
    // CR LF has to go first, or the next step would make two breaks of it.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(u'\r', u'\n');
    setPlainText(normalised);
}

QStringList Memo::lines() const {
    const QString text = rawText(*document());
    if (text.isEmpty())
        return {};
    // "a\n\n" splits into "a", "", "" and gives two lines; a lone "\n" gives one empty line.
    QStringList result = text.split(u'\n');
    // A final line break ends the last line; it does not start another.
    if (result.size() > 1 && result.last().isEmpty())
        result.removeLast();
    return result;
}

bool Memo::wordWrap() const {
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void Memo::setWordWrap(bool on) {
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void Memo::setScrollBars(ScrollBars bars) {
    scrollBars_ = bars;
    if (bars == ScrollBars::AsNeeded) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    const bool horizontal = bars == ScrollBars::Horizontal || bars == ScrollBars::Both;
    const bool vertical = bars == ScrollBars::Vertical || bars == ScrollBars::Both;
    // A bar not asked for stays hidden even when the text overflows.
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

} // namespace qev::ui
