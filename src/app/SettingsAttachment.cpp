/*
 * Forwards the window's settings and schema callbacks to two helpers: one handles the settings
 * file and the schema button, the other holds the request schema and builds tabs and tables, which
 * the first triggers through the two callbacks passed at construction.
 */
#include "app/SettingsAttachment.h"

#include "app/MainWindow.h"
#include "app/WindowView.h"
#include "editor/RequestAssembler.h"
#include "platform/ui/PageControl.h"

#include <QCheckBox>

namespace qev::app {

// schemas_ is declared before settings_, so it exists before settings_ receives callbacks into it
// and outlives it on destruction.
SettingsAttachment::SettingsAttachment(MainWindow& window)
    : window_(window), schemas_(window, window.view()), settings_(window, window.view(), {[this] { schemas_.buildRequestTabs(); },
                                                            [this] {
                                                                schemas_.buildResponseTables();
                                                            }}) {
    window_.loadSettings = [this] {
        settings_.loadSettings();
    };
    window_.saveSettings = [this] {
        settings_.saveSettings();
    };
    window_.btnOpenSchemaClick = [this] {
        settings_.btnOpenSchemaClick();
    };
    window_.buildRequestText = [this] {
        return editor::RequestAssembler(window_.view().pcRequest, window_.view().mCustom, window_.view().cbCopyRequest)
            .buildRequestText(schemas_.requestSchema(), window_.xdRequest());
    };
}

// The hooks capture this, so they are emptied while both helpers still exist; the window must
// outlive the attachment.
SettingsAttachment::~SettingsAttachment() {
    window_.loadSettings = nullptr;
    window_.saveSettings = nullptr;
    window_.btnOpenSchemaClick = nullptr;
    window_.buildRequestText = nullptr;
}

} // namespace qev::app
