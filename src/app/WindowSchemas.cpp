/*
 * Builds the request tabs and the response tables from the schema file named in odSchema, keeping
 * the resulting schemas behind shared pointers.
 */
#include "app/WindowSchemas.h"

#include "app/MainWindow.h"
#include "app/WindowView.h"
#include "editor/RequestTabBuilder.h"
#include "platform/core/ClientFiles.h"
#include "platform/ui/PageControl.h"
#include "platform/schema/ResponseTables.h"

#include <QPushButton>

namespace qev::app {

WindowSchemas::WindowSchemas(MainWindow& window, WindowView& view) : window_(window), view_(view) {
}

void WindowSchemas::buildRequestTabs() {
    // Holding the old pointer keeps that schema alive, so a newly loaded one cannot reuse its
    // address and tell's comparison reliably detects a change.
    const auto before = requestSchema_;
    const auto tell = [&] {
        if (requestSchema_ != before)
            window_.setRequestSchema(requestSchema_);
    };
    try {
        editor::RequestTabBuilder(&window_, view_.pcRequest, view_.btnRequest)
            .buildRequestTabs(window_.odSchema().fileName, requestSchema_);
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

void WindowSchemas::buildResponseTables() {
    responseSchema_ =
        schema::ResponseTables::build(window_.odSchema().fileName, window_.xdResponse(), cacheFolder());
}

} // namespace qev::app
