#include "app/ResponsePageSlot.h"

#include "platform/ui/PageControl.h"

#include <QSignalBlocker>

namespace qev::app {

ResponsePageSlot::ResponsePageSlot(ui::PageControl& pages, const QString& caption, const QStringList& after,
                                   seam::WindowSeam::PageFactory make)
    : pages_(&pages), caption_(caption), make_(std::move(make)), standIn_(new QWidget) {
    int index = pages.count();
    for (const QString& before : after) {
        int found = -1;
        for (int i = 0; i < pages.count(); ++i)
            if (pages.tabText(i) == before)
                found = i;
        if (found >= 0) {
            index = found + 1;
            break;
        }
    }
    pages.insertTab(index, standIn_, caption_);
    shown_ = QObject::connect(&pages, &QTabWidget::currentChanged, standIn_, [this](int shown) {
        if (pages_ && standIn_ && pages_->widget(shown) == standIn_)
            widget();
    });
}

ResponsePageSlot::~ResponsePageSlot() {
    QObject::disconnect(shown_);
    if (!pages_) {
        delete page_;
        delete standIn_;
        return;
    }
    {
        // The page control chooses another page as this one goes. Said at once, that could make another
        // add-on's page while the add-ons are being taken apart as the client closes: it is said later,
        // and only while the window is shown.
        const QSignalBlocker quiet(pages_.data());
        delete page_;
        delete standIn_;
    }
    if (pages_->isVisible())
        QMetaObject::invokeMethod(
            pages_.data(), [pages = pages_] { emit pages->currentChanged(pages->currentIndex()); },
            Qt::QueuedConnection);
}

QWidget* ResponsePageSlot::widget() {
    if (page_ || !pages_)
        return page_;
    QWidget* page = make_();
    page_ = page;
    const int index = pages_->indexOf(standIn_);
    const bool current = pages_->currentIndex() == index;
    {
        // The page takes the stand-in's place as if it had always been there.
        const QSignalBlocker quiet(pages_.data());
        pages_->insertTab(index, page, caption_);
        pages_->removeTab(index + 1);
        if (current)
            pages_->setCurrentIndex(index);
    }
    QObject::disconnect(shown_);
    delete standIn_;
    return page_;
}

void ResponsePageSlot::bringToFront() {
    if (QWidget* page = widget())
        pages_->setCurrentWidget(page);
}

} // namespace qev::app
