// The value a placeholder stands for, shown when the pointer rests on a field of a request tab that
// holds one (or why it has none).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace qev::variablesview {

class PlaceholderHints : public QObject {
    Q_OBJECT
public:
    // `resolve` gives a field's text with its placeholders resolved, or throws with the reason.
    explicit PlaceholderHints(std::function<QString(const QString&)> resolve, QObject* parent = nullptr);

    // Watches the line fields of these tabs (those watched before are let go).
    void attach(const QList<QWidget*>& requestTabs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QString(const QString&)> resolve_;
    QList<QPointer<QWidget>> watched_;
};

} // namespace qev::variablesview
