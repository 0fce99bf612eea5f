// The file of the free-text request on "Poljubno": "Open" reads one in whatever encoding it came in,
// "Save" writes the text back in that encoding, and both remember the folder.
#pragma once

#include "platform/core/TextEncoding.h"

#include <QString>

namespace qev::ui {
class Memo;
}

namespace qev::app {

// What a file dialog of the window remembers between two uses.
struct DialogMemory {
    QString folder;   // starting folder, ending with the path separator when set by the window
    QString fileName; // preset file name
};

// The folder of a chosen file, ending with the path separator, as a dialog's memory keeps it.
QString folderOf(const QString& file);

class FreeTextFile {
public:
    static QString fileFilter() { return QStringLiteral("XML file (*.xml)|*.xml|Any file (*.*)|*.*"); }

    explicit FreeTextFile(ui::Memo& text);

    // odRequest: the remembered folder.
    DialogMemory& dialog() { return dialog_; }
    // "Open": asks for a file and puts its text on the page. Throws with the message the tester reads.
    void open();
    // "Save": asks for a file and writes the page's text to it.
    void save();

private:
    ui::Memo& text_;
    DialogMemory dialog_;
    // How the last file opened was encoded; "Save" writes in it.
    text::FileEncoding encoding_;
};

} // namespace qev::app
