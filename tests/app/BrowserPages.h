// What a browser view's engine page holds, read back the way a test needs it.
#pragma once

#include "platform/ui/BrowserView.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace qev::test {

inline QWebEnginePage* pageOf(ui::BrowserView& view) {
    auto* engineView = qobject_cast<QWebEngineView*>(view.view());
    return engineView ? engineView->page() : nullptr;
}

// The text of the page the view shows.
inline QString pageText(ui::BrowserView& view) {
    QString text;
    bool done = false;
    pageOf(view)->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    return text;
}

// Waits for the next page the view reports loaded; false when it failed or none came.
inline bool waitForPage(QSignalSpy& finished) {
    if (finished.isEmpty() && !finished.wait(60000))
        return false;
    return finished.takeFirst().at(0).toBool();
}

} // namespace qev::test
