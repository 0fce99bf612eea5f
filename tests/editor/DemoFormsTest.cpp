// The demo request schema's forms and request documents, pinned byte for byte: every tab with its
// caption, every control with its name, class, geometry, entries and tooltip, and the request document
// of each tab, left as generated and filled in. DemoForms.txt was written from the generator before
// the forms learned to scroll, to drop lists without values and to leave broken request types out;
// a valid simple schema must still come out exactly so.
#include "EditorWindow.h"

#include "platform/ui/DateField.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using namespace qev;
using test::EditorWindow;

QString describeControl(QWidget* control) {
    QString line = QStringLiteral("  %1 %2 at %3,%4 size %5x%6")
                       .arg(control->objectName(), QString::fromLatin1(control->metaObject()->className()))
                       .arg(control->x())
                       .arg(control->y())
                       .arg(control->width())
                       .arg(control->height());
    if (auto* label = qobject_cast<QLabel*>(control))
        line += QStringLiteral(" text \"%1\"").arg(label->text());
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        line += QStringLiteral(" entries [%1] selected %2 editable %3")
                    .arg(entries.join(u'|'))
                    .arg(combo->currentIndex())
                    .arg(combo->isEditable());
    }
    if (auto* date = qobject_cast<ui::DateField*>(control))
        line += QStringLiteral(" tickbox %1 ticked %2").arg(date->hasCheckBox()).arg(date->isChecked());
    if (!control->toolTip().isEmpty())
        line += QStringLiteral(" tooltip \"%1\"").arg(control->toolTip());
    return line + u'\n';
}

// Every input control given a value of its own: the last entry, a fixed ticked date, a text, two lines.
void fillIn(QWidget* tab) {
    for (QObject* child : tab->children()) {
        if (auto* combo = qobject_cast<QComboBox*>(child))
            combo->setCurrentIndex(combo->count() - 1);
        else if (auto* date = qobject_cast<ui::DateField*>(child)) {
            date->setDate(QDate(2024, 3, 5));
            date->setChecked(true);
        } else if (auto* edit = qobject_cast<QLineEdit*>(child))
            edit->setText(QStringLiteral("v ") + edit->objectName());
        else if (auto* memo = qobject_cast<ui::Memo*>(child))
            memo->setText(QStringLiteral(" first\r\n\r\nsecond "));
    }
}

QString describeDemoForms() {
    EditorWindow w;
    w.generateFrom(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    QString out;
    for (int i = 1; i < w.pcRequest->count(); ++i) {
        QWidget* tab = w.pcRequest->widget(i);
        out += QStringLiteral("%1 caption \"%2\" tooltip \"%3\" size %4x%5\n")
                   .arg(tab->objectName(), w.pcRequest->tabText(i), w.pcRequest->tabToolTip(i))
                   .arg(tab->width())
                   .arg(tab->height());
        for (QObject* child : tab->children())
            if (auto* control = qobject_cast<QWidget*>(child))
                out += describeControl(control);
    }
    // Dates start as today: the documents are taken with a fixed one.
    for (int i = 1; i < w.pcRequest->count(); ++i) {
        QWidget* tab = w.pcRequest->widget(i);
        for (auto* date : tab->findChildren<ui::DateField*>(Qt::FindDirectChildrenOnly))
            date->setDate(QDate(2024, 1, 2));
        w.activate(tab->objectName());
        out += QStringLiteral("%1 as generated: %2\n").arg(tab->objectName(), w.assemble());
        fillIn(tab);
        out += QStringLiteral("%1 filled in: %2\n").arg(tab->objectName(), w.assemble());
    }
    return out;
}

TEST(DemoForms, ComeOutByteForByteAsPinned) {
    QFile pinned(QStringLiteral(QEV_EDITOR_TESTS "/DemoForms.txt"));
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(pinned.readAll());
    const QString actual = describeDemoForms();
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
    if (actual != expected) {
        // Beside the test's working folder, for a diff by hand.
        QFile written(QStringLiteral("DemoForms.actual.txt"));
        if (written.open(QIODevice::WriteOnly | QIODevice::Truncate))
            written.write(actual.toUtf8());
    }
}

} // namespace
