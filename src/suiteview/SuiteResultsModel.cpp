/*
 * Holds a suite's cases as table rows, each with its result once there is one and a mark for an
 * accepted answer. setCases lays the rows down in the order of the listing and files them by case
 * name; setResult finds its row by that name, so results may come in any order. Texts, colours and
 * tooltips are not stored: data works them out when a view asks, and a changed row only has to be
 * announced.
 */
#include "suiteview/SuiteResultsModel.h"

#include "compare/XmlDifference.h"
#include "platform/ui/ReadableColor.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace qev::suiteview {
namespace {

// 0.0124 gives "0.012 s"; a plain %1 does not follow the locale, so the decimal sign is a point
// everywhere.
QString secondsText(double seconds) {
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
}

// Every difference and failed check kept, a line each: the line's tooltip.
QString fullText(const suite::CaseResult& result) {
    QStringList lines = suite::failureLines(result);
    if (!result.error.isEmpty())
        lines << result.error;
    return lines.join(u'\n');
}

} // namespace

SuiteResultsModel::SuiteResultsModel(QObject* parent) : QAbstractTableModel(parent) {
}

void SuiteResultsModel::setCases(const std::vector<suite::SuiteCase>& cases) {
    // Views drop their selection and whatever they hold of the old rows at a reset, so the rows
    // may be replaced freely up to endResetModel.
    beginResetModel();
    lines_.clear();
    rows_.clear();
    lines_.reserve(cases.size());
    rows_.reserve(static_cast<qsizetype>(cases.size()));
    for (const suite::SuiteCase& testCase : cases) {
        // The number of lines before the push is the row the new line gets; swapping the two
        // statements would put each name one row too low.
        rows_.insert(testCase.name, static_cast<int>(lines_.size()));
        lines_.push_back({testCase, std::nullopt, false});
    }
    endResetModel();
}

void SuiteResultsModel::setResult(const suite::CaseResult& result) {
    const int row = rowOf(result.testCase.name);
    // A result whose case is not in the list, for instance after another listing, is dropped.
    if (row < 0)
        return;
    Line& line = lines_[static_cast<std::size_t>(row)];
    line.result = result;
    // An acceptance belongs to the answer it was given for, so a new result takes it back.
    line.accepted = false;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// The stored verdict stays as it was; the mark is laid over it, and the readers of the line look
// at the mark first. A row out of range makes at() throw.
void SuiteResultsModel::markAccepted(int row) {
    lines_.at(static_cast<std::size_t>(row)).accepted = true;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void SuiteResultsModel::clearResults() {
    // Without rows the last index below would be for row -1, which is no valid range to announce.
    if (lines_.empty())
        return;
    for (Line& line : lines_) {
        line.result.reset();
        line.accepted = false;
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QString SuiteResultsModel::verdictText(int row) const {
    const Line& line = lines_.at(static_cast<std::size_t>(row));
    if (!line.result)
        return {};
    if (line.accepted)
        return QStringLiteral("ACCEPTED");
    return suite::verdictName(line.result->verdict);
}

// One line for the row: nothing for a pass, the error text for a case that failed to run or was
// skipped, and for a failed case its first finding with the number of the others. Differences come
// before failed checks.
QString SuiteResultsModel::detailText(int row) const {
    const Line& line = lines_.at(static_cast<std::size_t>(row));
    if (!line.result)
        return {};
    const suite::CaseResult& result = *line.result;
    if (line.accepted)
        return QStringLiteral("The answer is now the expected document");
    switch (result.verdict) {
    case suite::Verdict::Pass:
        return {};
    case suite::Verdict::Error:
    case suite::Verdict::Skipped:
        return result.error;
    case suite::Verdict::Fail:
        break;
    }
    QString first;
    if (!result.differences.empty())
        first = compare::differenceLine(result.differences.front());
    else if (!result.failedChecks.isEmpty())
        first = result.failedChecks.first();
    // Less one for the finding already shown: 3 differences and 1 failed check give 3 + 1 - 1 = 3,
    // so "(+3 more)"; a single difference gives 0 and nothing is added. Differences are counted by
    // differenceCount, not by the length of the list.
    const qint64 more = result.differenceCount + result.failedChecks.size() - 1;
    if (more > 0)
        first += QStringLiteral("  (+%1 more)").arg(more);
    return first;
}

int SuiteResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int SuiteResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SuiteResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const Line& line = lines_.at(static_cast<std::size_t>(row));
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Verdict:
            return verdictText(row);
        case Case:
            return line.testCase.name;
        // An error at 0 seconds leaves the cell empty, while a pass at 0 seconds shows "0.000 s".
        case Time:
            // A case that could not run may have no call to time.
            return line.result && (line.result->verdict != suite::Verdict::Error || line.result->seconds > 0)
                       ? secondsText(line.result->seconds)
                       : QString();
        case Detail:
            return detailText(row);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && line.result && index.column() == Detail) {
        const QString text = fullText(*line.result);
        // An empty variant, unlike an empty string, says that the cell has no tooltip at all.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (role == Qt::TextAlignmentRole && index.column() == Time)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Guards the roles below, which read the verdict; a case that has not ended keeps the view's
    // default look.
    if (!line.result)
        return {};
    if (role == Qt::FontRole && index.column() == Verdict) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ForegroundRole && index.column() == Verdict) {
        // The colours of a light theme, made lighter where the desktop's list is dark, on its rows of
        // either background.
        const QPalette palette = QGuiApplication::palette();
        // The colour is fitted to the normal row background first, and that outcome to the
        // alternate one, so a single brush serves both kinds of row.
        const auto readable = [&palette](int r, int g, int b) {
            const QColor onBase = ui::readableOn(palette.color(QPalette::Base), QColor(r, g, b), 4.5);
            return QBrush(ui::readableOn(palette.color(QPalette::AlternateBase), onBase, 4.5));
        };
        // Asked before the verdict, which is still the failed one and would colour the row's
        // "ACCEPTED" as a failure.
        if (line.accepted)
            return readable(0x1f, 0x5f, 0xa8);
        switch (line.result->verdict) {
        case suite::Verdict::Pass:
            return readable(0x1e, 0x7b, 0x34);
        case suite::Verdict::Fail:
            return readable(0xb4, 0x23, 0x18);
        case suite::Verdict::Error:
            return readable(0x9a, 0x5b, 0x00);
        case suite::Verdict::Skipped:
            return readable(0x6e, 0x77, 0x81);
        }
    }
    return {};
}

QVariant SuiteResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Verdict:
        return QStringLiteral("Verdict");
    case Case:
        return QStringLiteral("Case");
    case Time:
        return QStringLiteral("Time");
    case Detail:
        return QStringLiteral("First difference or error");
    default:
        return {};
    }
}

} // namespace qev::suiteview
