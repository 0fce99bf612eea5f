#include "settings/PageValues.h"

#include "platform/ini/MemoEncoding.h"
#include "platform/ini/ProfileFile.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "settings/DateSerial.h"

#include <QComboBox>
#include <QLineEdit>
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

void apply(const ini::ProfileFile& file, const QString& section, QWidget* control) {
    const QString key = control->objectName();
    if (auto* edit = exactly<QLineEdit>(control)) {
        edit->setText(file.readString(section, key, QString()));
    } else if (auto* combo = exactly<QComboBox>(control)) {
        const int index = file.readInteger(section, key, 0);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (auto* date = exactly<ui::DateField>(control)) {
        const auto stored = DateSerial::parse(file.readString(section, key, QString()));
        // Only the date changes; an optional field keeps its tick as it is.
        date->setDateTime(stored.value_or(QDateTime(QDate::currentDate(), QTime(0, 0))));
    } else if (auto* memo = exactly<ui::Memo>(control)) {
        memo->setText(ini::MemoEncoding::decode(file.readString(section, key, QString())));
    }
}

} // namespace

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

void PageValues::save(const ini::ProfileFile& file, const QWidget* page) {
    const QString section = page->objectName().toUpper();
    for (QWidget* control : takingPart(page))
        file.writeString(section, control->objectName(), valueOf(control));
}

void PageValues::load(const ini::ProfileFile& file, const QWidget* page) {
    const QString section = page->objectName();
    for (QWidget* control : takingPart(page))
        apply(file, section, control);
}

} // namespace qev::settings
