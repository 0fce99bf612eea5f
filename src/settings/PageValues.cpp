#include "settings/PageValues.h"

#include "platform/core/Exception.h"
#include "platform/ini/MemoEncoding.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "settings/DateSerial.h"

#include <QComboBox>
#include <QLineEdit>
#include <optional>
#include <typeinfo>

namespace qev::settings {
namespace {

// Exact classes: a control derived from one of them keeps its value out of the file.
template <class Kind> Kind* exactly(QWidget* widget) {
    return typeid(*widget) == typeid(Kind) ? static_cast<Kind*>(widget) : nullptr;
}

bool isInputKind(QWidget* w) {
    return exactly<QLineEdit>(w) || exactly<QComboBox>(w) || exactly<ui::DateField>(w) ||
           exactly<ui::Memo>(w);
}

QString valueOf(QWidget* control) {
    if (auto* edit = exactly<QLineEdit>(control))
        return edit->text();
    if (auto* combo = exactly<QComboBox>(control))
        return QString::number(combo->currentIndex());
    if (auto* date = exactly<ui::DateField>(control))
        return QString::number(DateSerial::daysOf(date->date()));
    return ini::MemoEncoding::encode(static_cast<ui::Memo*>(control)->text());
}

// The tick of an optional date field as stored; none for other controls.
std::optional<QString> tickOf(QWidget* control) {
    auto* date = exactly<ui::DateField>(control);
    if (!date || !date->hasCheckBox())
        return std::nullopt;
    return date->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// Everything a save would write for the control, to tell whether the tester changed it.
QString snapshotOf(QWidget* control) {
    return valueOf(control) + u'\n' + tickOf(control).value_or(QString());
}

void apply(const ini::ProfileDocument::Section& values, QWidget* control) {
    const QString key = control->objectName();
    if (auto* edit = exactly<QLineEdit>(control)) {
        edit->setText(values.readString(key, QString()));
    } else if (auto* combo = exactly<QComboBox>(control)) {
        const int index = values.readInteger(key, 0);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (auto* date = exactly<ui::DateField>(control)) {
        if (const auto stored = DateSerial::parse(values.readString(key, QString())))
            date->setDateTime(stored->date, stored->time);
        else
            date->setDateTime(QDate::currentDate(), QTime(0, 0));
        // The date alone leaves the tick as it is; a file without the tick's key keeps it so.
        if (date->hasCheckBox()) {
            const QString tick = values.readString(PageValues::tickKey(key), QString()).trimmed();
            if (tick == u"1" || tick == u"0")
                date->setChecked(tick == u"1");
        }
    } else if (auto* memo = exactly<ui::Memo>(control)) {
        memo->setText(ini::MemoEncoding::decode(values.readString(key, QString())));
    }
}

// The page's section: its name in upper case, as saves write it. Names compare by case folding,
// which does not always meet upper case (ß folds to itself but upper-cases to SS; dotless ı folds to
// itself but upper-cases to I), so the upper-case name is looked up as written. A file that has no
// such section but one under the page's own name keeps using that one.
QString sectionOf(const ini::ProfileDocument& file, const QWidget* page) {
    const QString own = page->objectName();
    const QString upper = own.toUpper();
    return file.containsSection(upper) || !file.containsSection(own) ? upper : own;
}

} // namespace

void AppliedValues::clear() {
    applied_.clear();
    skipped_.clear();
}

void AppliedValues::markApplied(const QWidget* control) {
    skipped_.remove(control);
    applied_.insert(control);
}

void AppliedValues::markSkipped(const QWidget* control, const QString& valueThen) {
    applied_.remove(control);
    skipped_.insert(control, valueThen);
}

bool AppliedValues::mayOverwrite(const QWidget* control, const QString& valueNow) const {
    if (applied_.contains(control))
        return true;
    const auto skipped = skipped_.constFind(control);
    return skipped != skipped_.cend() && *skipped != valueNow;
}

QList<QWidget*> PageValues::takingPart(const QWidget* page) {
    QList<QWidget*> controls;
    for (QObject* child : page->children()) {
        if (!child->isWidgetType())
            continue;
        auto* widget = static_cast<QWidget*>(child);
        // A control without a name has no key to be stored under.
        if (!widget->isHidden() && !widget->objectName().isEmpty() && isInputKind(widget))
            controls << widget;
    }
    return controls;
}

bool PageValues::save(ini::ProfileDocument& file, const QWidget* page, const AppliedValues& applied) {
    const QString section = sectionOf(file, page);
    for (QWidget* control : takingPart(page)) {
        const QString key = control->objectName();
        const std::optional<QString> tick = tickOf(control);
        // A control that never got its stored value writes only where nothing is stored yet.
        const bool overwrite = applied.mayOverwrite(control, snapshotOf(control));
        if ((overwrite || !file.contains(section, key)) && !file.writeString(section, key, valueOf(control)))
            return false;
        if (tick && (overwrite || !file.contains(section, tickKey(key))) &&
            !file.writeString(section, tickKey(key), *tick))
            return false;
    }
    return true;
}

QStringList PageValues::load(const ini::ProfileDocument& file, const QWidget* page, AppliedValues& applied) {
    const ini::ProfileDocument::Section values = file.section(sectionOf(file, page));
    QStringList errors;
    for (QWidget* control : takingPart(page)) {
        try {
            apply(values, control);
            applied.markApplied(control);
        } catch (const Exception& e) {
            errors << e.message();
            applied.markSkipped(control, snapshotOf(control));
        }
    }
    return errors;
}

} // namespace qev::settings
