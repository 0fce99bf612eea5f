/*
 * Builds the page's table and input rows and turns button clicks into signals; it stores no
 * variables itself. Set, Remove and Take share one name field, read through nameGiven(). The owner
 * acts on the signals and answers with showValues() for the whole table and showTaken() for the
 * line of text beneath.
 */
#include "variablesview/VariablesPage.h"

#include "platform/ui/NamedWidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qev::variablesview {

VariablesPage::VariablesPage(QWidget* parent) : QWidget(parent) {
    table_ = ui::named(new QTableWidget(0, 3), "tvVariables");
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("From")});
    table_->setAccessibleName(QStringLiteral("Values in force"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is for reading only: changes go through the fields below, so that each one reaches
    // the owner as a signal.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 160);
    table_->setColumnWidth(1, 320);

    name_ = ui::named(new QLineEdit, "eVariableName");
    name_->setPlaceholderText(QStringLiteral("name"));
    name_->setAccessibleName(QStringLiteral("Name"));
    value_ = ui::named(new QLineEdit, "eVariableValue");
    value_->setPlaceholderText(QStringLiteral("value"));
    value_->setAccessibleName(QStringLiteral("Value"));
    set_ = ui::named(new QPushButton(QStringLiteral("Set")), "btnSetVariable");
    remove_ = ui::named(new QPushButton(QStringLiteral("Remove")), "btnRemoveVariable");
    xpath_ = ui::named(new QLineEdit, "eTakeXPath");
    xpath_->setPlaceholderText(QStringLiteral("XPath in the last answer, such as //OrderId"));
    xpath_->setAccessibleName(QStringLiteral("XPath"));
    take_ = ui::named(new QPushButton(QStringLiteral("Take from answer…")), "btnTakeFromAnswer");
    taken_ = ui::named(new QLabel, "lblTaken");
    taken_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* setRow = new QHBoxLayout;
    setRow->addWidget(name_, 1);
    setRow->addWidget(value_, 2);
    setRow->addWidget(set_);
    setRow->addWidget(remove_);
    auto* takeRow = new QHBoxLayout;
    takeRow->addWidget(xpath_, 3);
    takeRow->addWidget(take_);
    // The widgets are made without a parent; this layout belongs to the page, which thereby
    // becomes their parent and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table_, 1);
    layout->addLayout(setRow);
    layout->addLayout(takeRow);
    layout->addWidget(taken_);

    // Without a name the click does nothing. The value is sent untrimmed and may be empty, so
    // spaces at its ends are kept.
    connect(set_, &QPushButton::clicked, this, [this] {
        if (!nameGiven().isEmpty())
            emit setRequested(nameGiven(), value_->text());
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (!nameGiven().isEmpty())
            emit removeRequested(nameGiven());
    });
    // Both fields are needed here, and a missing one is reported in the result line, unlike Set
    // and Remove, which stay silent.
    connect(take_, &QPushButton::clicked, this, [this] {
        if (!nameGiven().isEmpty() && !xpath_->text().trimmed().isEmpty())
            emit takeRequested(nameGiven(), xpath_->text().trimmed());
        else
            showTaken(QStringLiteral("Give a name and an XPath"));
    });
    // A chosen row fills the name and value to change it.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = table_->currentRow();
        // The row is -1 when no cell is current, and a cell has no item until showValues() has
        // filled it; both would otherwise lead to a null item.
        if (row >= 0 && table_->item(row, 0))
            name_->setText(table_->item(row, 0)->text());
    });
}

// Trimmed, so " id " and "id" name the same variable and a field of spaces counts as empty.
QString VariablesPage::nameGiven() const {
    return name_->text().trimmed();
}

void VariablesPage::showValues(const QList<ShownValue>& values) {
    // The rows must exist before setItem() can place anything in them; a shorter list drops the
    // surplus rows with their items. The table owns the items and deletes those that are replaced.
    table_->setRowCount(static_cast<int>(values.size()));
    int row = 0;
    for (const ShownValue& value : values) {
        table_->setItem(row, 0, new QTableWidgetItem(value.name));
        table_->setItem(row, 1, new QTableWidgetItem(value.value));
        table_->setItem(row, 2, new QTableWidgetItem(value.from));
        ++row;
    }
}

void VariablesPage::showTaken(const QString& text) {
    taken_->setText(text);
}

} // namespace qev::variablesview
