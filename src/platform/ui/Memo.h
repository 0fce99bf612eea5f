// The multi-line text box of the window and the request tabs: text with CR LF line breaks.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace qev::ui {

class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    // AsNeeded: each scroll bar shows only while the text does not fit its way.
    enum class ScrollBars { None, Horizontal, Vertical, Both, AsNeeded };

    explicit Memo(QWidget* parent = nullptr);

    // The whole content; every line break is CR LF.
    QString text() const;
    // Replaces the content; CR, LF and CR LF each count as one line break.
    void setText(const QString& text);
    // The lines as typed (wrapping does not split them).
    QStringList lines() const;

    bool wordWrap() const;
    void setWordWrap(bool on);
    ScrollBars scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollBars bars);

private:
    ScrollBars scrollBars_ = ScrollBars::None;
};

} // namespace qev::ui
