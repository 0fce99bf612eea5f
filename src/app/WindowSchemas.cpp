#include "app/WindowSchemas.h"

#include "app/MainWindow.h"
#include "editor/RequestTabBuilder.h"
#include "platform/core/ClientFiles.h"
#include "platform/ui/PageControl.h"
#include "service/ResponseTables.h"

#include <QPushButton>

namespace qev::app {

WindowSchemas::WindowSchemas(MainWindow& window) : window_(window) {
}

void WindowSchemas::buildRequestTabs() {
    const auto before = requestSchema_;
    const auto tell = [&] {
        if (requestSchema_ != before && requestSchemaLoaded)
            requestSchemaLoaded();
    };
    try {
        editor::RequestTabBuilder(&window_, window_.pcRequest(), window_.btnRequest())
            .buildRequestTabs(window_.odSchema().fileName, requestSchema_);
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

void WindowSchemas::buildResponseTables() {
    responseSchema_ =
        service::ResponseTables::build(window_.odSchema().fileName, window_.xdResponse(), cacheFolder());
}

} // namespace qev::app
