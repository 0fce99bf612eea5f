// One source of named values (an environment, a data row, the values taken in a run, ...), each value
// possibly secret.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace qev::variables {

// Where a value comes from, nearest first: a nearer source wins over a farther one.
enum class ValueOrigin { Taken, DataRow, CommandLine, Environment, SuiteVariables };
inline constexpr int kValueOriginCount = 5;

// The words a tester reads for an origin ("taken", "data row", ...).
QString originName(ValueOrigin origin);

struct VariableValue {
    QString text;
    bool secret = false;
};

class VariableLayer {
public:
    // `label` says which file or option the values came from ("demo.env", "--var").
    VariableLayer(ValueOrigin origin, QString label) : origin_(origin), label_(std::move(label)) {}

    ValueOrigin origin() const { return origin_; }
    const QString& label() const { return label_; }

    // Sets (or replaces) a value; the order of first setting is kept for listing.
    void set(const QString& name, const QString& text, bool secret = false);
    const VariableValue* find(const QString& name) const;
    // Names in the order they were first set.
    const QStringList& names() const { return names_; }
    bool isEmpty() const { return names_.isEmpty(); }

private:
    ValueOrigin origin_;
    QString label_;
    QHash<QString, VariableValue> values_;
    QStringList names_;
};

} // namespace qev::variables
