// What assistive technology is told of a generated field that its check marks: the invalid state
// and the reason, not only a red frame.
#pragma once

#include <QAccessibleInterface>

namespace qev::checks {

// Stands in front of the interface Qt itself gives an edit box or a memo and answers as it does,
// apart from the state, which is invalid while the field is marked, and the description, which is
// then the reason it is marked.
class MarkedFieldAccessible : public QAccessibleInterface {
public:
    explicit MarkedFieldAccessible(QAccessibleInterface* inner);
    ~MarkedFieldAccessible() override;

    // Makes Qt's accessibility put this in front of every edit box and memo; more calls change nothing.
    static void install();

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    void virtual_hook(int id, void* data) override;

private:
    // Qt's own interface, kept in Qt's registry of interfaces by its id and let go with this one.
    QAccessibleInterface* inner() const;
    QAccessible::Id inner_;
};

} // namespace qev::checks
