// The choice of an environment beside the address: the NAME.env files of a folder, "No environment",
// and a button that chooses the folder.
#pragma once

#include <QWidget>

class QComboBox;
class QToolButton;

namespace qev::variablesview {

class EnvironmentChooser : public QWidget {
    Q_OBJECT
public:
    explicit EnvironmentChooser(QWidget* parent = nullptr);

    // Lists the environments of the folder and chooses the one of that name, when it is there.
    void showFolder(const QString& folder, const QString& chosen = {});
    const QString& folder() const { return folder_; }
    // The file of the environment chosen; empty for none.
    QString chosenFile() const;
    QString chosenName() const;

signals:
    void environmentChosen(const QString& file);

private:
    void chooseFolder();

    QComboBox* choice_;
    QToolButton* folderButton_;
    QString folder_;
};

} // namespace qev::variablesview
