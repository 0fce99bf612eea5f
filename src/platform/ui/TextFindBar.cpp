/*
 * Builds a row of search controls and turns clicks and keys into findRequested() and
 * closeRequested(); it does no searching itself. The signal carries the direction alone, while the
 * text and the case choice are read through field() and matchCase(). The result comes back through
 * setStatus(), which shows and announces it, and editing the text clears it again.
 */
#include "platform/ui/TextFindBar.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace qev::ui {
namespace {

const QString kFindHelp =
    QStringLiteral("Enter finds the next match, Shift+Enter the previous one, Escape closes the bar");

} // namespace

TextFindBar::TextFindBar(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)),
      matchCase_(new QCheckBox(QStringLiteral("Match case"), this)), status_(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    // The bar speaks in the window's font, not in the fixed-pitch font of the text above it.
    QFont own = QApplication::font(this);
    // Writing each value back marks it as explicitly set; a widget takes over from its parent's
    // font whatever its own font leaves unset, so without this the parent's family and size would
    // win.
    own.setFamilies(own.families());
    own.setFamily(own.family());
    own.setPointSizeF(own.pointSizeF());
    setFont(own);
    field_->setObjectName(QStringLiteral("findText"));
    field_->setPlaceholderText(QStringLiteral("Find"));
    // Read by a screen reader as the field takes the focus; a search that finds nothing says so here.
    setAccessibleName(QStringLiteral("Find bar"));
    field_->setAccessibleName(QStringLiteral("Find"));
    field_->setAccessibleDescription(kFindHelp);
    // This creates the tool button the loop below names, so it has to come first.
    field_->setClearButtonEnabled(true);
    // The field's own clear button shows an icon only.
    for (QToolButton* clear : field_->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear the text to find"));
    // Lets eventFilter() see the field's keys before the field does.
    field_->installEventFilter(this);
    matchCase_->setObjectName(QStringLiteral("findMatchCase"));
    status_->setObjectName(QStringLiteral("findStatus"));
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    previous->setObjectName(QStringLiteral("findPrevious"));
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    next->setObjectName(QStringLiteral("findNext"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close the find bar"));
    close->setAutoRaise(true);
    // The buttons take no focus, so a click leaves it in the field and Enter still searches.
    for (QWidget* w : std::initializer_list<QWidget*>{previous, next, close})
        w->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(field_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(matchCase_);
    layout->addWidget(status_);
    layout->addWidget(close);
    connect(previous, &QPushButton::clicked, this, [this] { emit findRequested(SearchDirection::Backward); });
    connect(next, &QPushButton::clicked, this, [this] { emit findRequested(SearchDirection::Forward); });
    connect(close, &QToolButton::clicked, this, &TextFindBar::closeRequested);
    // A status describes the last search, so it no longer holds once the text differs.
    connect(field_, &QLineEdit::textChanged, this, [this] { setStatus({}); });
}

bool TextFindBar::matchCase() const {
    return matchCase_->isChecked();
}

void TextFindBar::setStatus(const QString& status) {
    status_->setText(status);
    field_->setAccessibleDescription(status.isEmpty() ? kFindHelp : status);
    // The label does not take the focus, so a screen reader is told of the new text by an alert;
    // clearing the status stays silent.
    if (!status.isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent alert(status_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QString TextFindBar::status() const {
    return status_->text();
}

bool TextFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit findRequested(key->modifiers() & Qt::ShiftModifier ? SearchDirection::Backward
                                                                    : SearchDirection::Forward);
            // Consumed, so that Enter does not go on to the field or a parent, where it could
            // press a dialog's default button.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qev::ui
