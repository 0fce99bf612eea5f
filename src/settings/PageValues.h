// The values of the input controls of one request page, kept in the page's section of the settings file.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace qev::ini {
class ProfileDocument;
}

namespace qev::settings {

// What the last load did with each control: those it gave their stored value, and those whose stored
// value it could not apply, with the value they held then. A stored value stays stored until its
// control has been given it, or the tester has changed the control since.
class AppliedValues {
public:
    void clear();
    void markApplied(const QWidget* control);
    void markSkipped(const QWidget* control, const QString& valueThen);
    // Whether a save may write over the control's stored value.
    bool mayOverwrite(const QWidget* control, const QString& valueNow) const;

private:
    QSet<const QWidget*> applied_;
    QHash<const QWidget*, QString> skipped_;
};

class PageValues {
public:
    // The key of an optional date field's tick ("1" ticked, "0" not), beside the key of its date. The
    // "#" occurs in no XML name, so no field's own key can take it.
    static QString tickKey(const QString& controlName) { return controlName + QStringLiteral("#Checked"); }

    // The page's direct children that are not hidden themselves and whose class is exactly an edit
    // box, a drop-down list, a date field or a memo, in the order of their creation.
    static QList<QWidget*> takingPart(const QWidget* page);

    // Writes each value under the control's name in the section named by the page's name in upper
    // case (or, when the file has no such section, in one it holds under the page's own name), in
    // child order. A stored value that the last load did not apply is left as it is. A name
    // the file cannot hold stops the writing with false.
    [[nodiscard]] static bool save(ini::ProfileDocument& file, const QWidget* page,
                                   const AppliedValues& applied);
    // Applies the values stored in the page's section, the one save writes, in child order. A memo value
    // that cannot be decoded is skipped and leaves its control as it is; its error is returned, and
    // the later controls still get their values.
    static QStringList load(const ini::ProfileDocument& file, const QWidget* page, AppliedValues& applied);
};

} // namespace qev::settings
