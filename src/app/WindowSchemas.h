// The window's request and response schemas and the two steps that build from the chosen schema:
// the request tabs and the response table description.
#pragma once

#include "platform/schema/SchemaModel.h"

#include <memory>

namespace qev::app {

class MainWindow;
struct WindowView;

class WindowSchemas {
public:
    WindowSchemas(MainWindow& window, WindowView& view);

    // BuildRequestTabs: the request tabs of the schema file named by odSchema. A schema that does
    // not load leaves the previous one as the request schema. The window is given each schema
    // loaded, also when the build then failed part way (it is the request schema all the same).
    void buildRequestTabs();
    // BuildResponseTables: "responsetables.xml" in the cache folder, from the response schema of
    // the same file, built in the window's response document.
    void buildResponseTables();

    // RequestSchema: the request schema as last loaded; null before the first one.
    const schema::Schema* requestSchema() const { return requestSchema_.get(); }
    const std::shared_ptr<const schema::Schema>& requestSchemaHandle() const { return requestSchema_; }


private:
    MainWindow& window_;
    WindowView& view_;
    std::shared_ptr<const schema::Schema> requestSchema_;
    std::shared_ptr<const schema::Schema> responseSchema_;
};

} // namespace qev::app
