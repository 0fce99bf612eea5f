// An add-on's page among the answer pages: a blank stand-in holds its place until the page is first
// shown or asked for, then the page made by the add-on's factory takes it.
#pragma once

#include "seam/WindowSeam.h"

#include <QMetaObject>
#include <QPointer>

namespace qev::ui {
class PageControl;
}

namespace qev::app {

class ResponsePageSlot : public seam::AddedPage {
public:
    ResponsePageSlot(ui::PageControl& pages, const QString& caption, const QStringList& after,
                     seam::WindowSeam::PageFactory make);
    // Takes the page (or its stand-in) away and deletes it.
    ~ResponsePageSlot() override;

    QWidget* widget() override;
    void bringToFront() override;

private:
    QPointer<ui::PageControl> pages_;
    QString caption_;
    seam::WindowSeam::PageFactory make_;
    QPointer<QWidget> standIn_;
    QPointer<QWidget> page_;
    QMetaObject::Connection shown_;
};

} // namespace qev::app
