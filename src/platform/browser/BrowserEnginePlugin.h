// The browser engine behind the browser views, built as a library the client opens at run time.
#pragma once

#include "platform/ui/BrowserEngine.h"

#include <QObject>

namespace qev::browser {

class BrowserEnginePlugin : public QObject, public ui::BrowserEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEV_BROWSER_ENGINE_IID)
    Q_INTERFACES(qev::ui::BrowserEngine)
public:
    BrowserEnginePlugin();

    QWidget* createView(QWidget* parent) override;
    void load(QWidget* view, const QUrl& url) override;
    void find(QWidget* view, const QString& text, int occurrence) override;
};

} // namespace qev::browser
