// The values of the input controls of one request page, kept in the page's section of the settings file.
#pragma once

#include <QList>

class QWidget;

namespace qev::ini {
class ProfileFile;
}

namespace qev::settings {

class PageValues {
public:
    // The page's direct children that are not hidden themselves and whose class is exactly an edit
    // box, a drop-down list, a date field or a memo, in the order of their creation.
    static QList<QWidget*> takingPart(const QWidget* page);

    // Writes each value under the control's name in the section named by the page's name in upper
    // case, in child order.
    static void save(const ini::ProfileFile& file, const QWidget* page);
    // Applies the values stored in the section named after the page, in child order; a memo value
    // that cannot be decoded stops with its error and leaves later controls as they are.
    static void load(const ini::ProfileFile& file, const QWidget* page);
};

} // namespace qev::settings
