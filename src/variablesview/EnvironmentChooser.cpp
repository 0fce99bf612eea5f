/*
 * Offers the environment files of one folder in a list, with a button to pick another folder. Each
 * entry shows the file's name and carries its path as item data, which is what the signal hands
 * on. Filling the list is silent; a user's choice of entry or folder is announced.
 */
#include "variablesview/EnvironmentChooser.h"

#include "platform/core/Prompter.h"
#include "platform/ui/NamedWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace qev::variablesview {

EnvironmentChooser::EnvironmentChooser(QWidget* parent) : QWidget(parent) {
    choice_ = ui::named(new QComboBox, "cbEnvironment");
    choice_->setAccessibleName(QStringLiteral("Environment"));
    choice_->setToolTip(QStringLiteral("The environment whose values fill the placeholders ${name}"));
    // Narrow enough for the top bar of the window's first size; the list opens as wide as it needs.
    choice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice_->setMinimumContentsLength(6);
    choice_->setMaximumWidth(98);
    choice_->view()->setMinimumWidth(180);
    folderButton_ = ui::named(new QToolButton, "btnEnvironmentFolder");
    folderButton_->setText(QStringLiteral("…"));
    folderButton_->setFixedWidth(22);
    folderButton_->setAccessibleName(QStringLiteral("Folder of the environments"));
    folderButton_->setToolTip(QStringLiteral("Choose the folder of the environments (NAME.env files)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(choice_);
    layout->addWidget(folderButton_);
    // Fills the list with its first entry before the signals are connected.
    showFolder({});
    connect(choice_, &QComboBox::currentIndexChanged, this, [this] { emit environmentChosen(chosenFile()); });
    connect(folderButton_, &QToolButton::clicked, this, &EnvironmentChooser::chooseFolder);
}

// Rebuilds the list for a folder and selects the chosen name if it is there.
void EnvironmentChooser::showFolder(const QString& folder, const QString& chosen) {
    folder_ = folder;
    // Clearing and refilling change the current index, which would otherwise announce environments
    // nobody chose.
    const QSignalBlocker quiet(choice_);
    choice_->clear();
    // This entry has no data, so chosenFile gives an empty string for it.
    choice_->addItem(QStringLiteral("No environment"));
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        // Drops the four characters of ".env": "demo.env" is listed as "demo".
        for (const QString& file : dir.entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name))
            choice_->addItem(file.chopped(4), dir.filePath(file));
    }
    const int index = chosen.isEmpty() ? 0 : choice_->findText(chosen);
    // findText gives -1 for a name this folder lacks, which falls back to the first entry.
    choice_->setCurrentIndex(std::max(index, 0));
}

QString EnvironmentChooser::chosenFile() const {
    return choice_->currentData().toString();
}

QString EnvironmentChooser::chosenName() const {
    return choice_->currentIndex() > 0 ? choice_->currentText() : QString();
}

void EnvironmentChooser::chooseFolder() {
    FileDialogRequest request;
    request.folder = folder_;
    if (const std::optional<QString> folder = Prompter::current().askFolder(request)) {
        // Keeps the selection if the new folder has an environment of the same name. A cancelled
        // dialog changes nothing.
        showFolder(*folder, chosenName());
        // Needed because showFolder blocks the list's own signal; the same name now leads to
        // another folder's file.
        emit environmentChosen(chosenFile());
    }
}

} // namespace qev::variablesview
