#include "platform/ui/BrowserView.h"

#include "platform/ui/LocalOnlyUrlInterceptor.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace qev::ui {

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

BrowserView::~BrowserView() {
    // The page must go before the profile it was made with.
    delete view_;
}

void BrowserView::createView() {
    // An off-the-record profile of our own: no cache or cookies on disk, and the interceptor
    // applies to these pages only.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new LocalOnlyUrlInterceptor(profile_));
    auto* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

    view_ = new QWebEngineView(this);
    view_->setPage(new QWebEnginePage(profile_, view_));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(view_, &QWebEngineView::loadFinished, this, &BrowserView::loadFinished);
    layout()->addWidget(view_);
}

void BrowserView::showUrl(const QUrl& url) {
    if (!view_)
        createView();
    url_ = url;
    view_->load(url);
}

} // namespace qev::ui
