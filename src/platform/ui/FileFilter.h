// Turns the dialogs' filter text ("Description (*.x)|*.x|...") into Qt's list of name filters.
#pragma once

#include <QString>
#include <QStringList>

namespace qev::ui {

// One name filter per description/pattern pair. Patterns separated by ";" become Qt's blank-separated
// list, and "*.*" becomes "*" so that it matches files without an extension too. A description that
// already ends with its own patterns in parentheses keeps only one copy of them.
QStringList toNameFilters(const QString& filter);

} // namespace qev::ui
