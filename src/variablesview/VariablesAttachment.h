// The variables given to the main window through its seam: an environment chosen beside the address
// (its values, its address as where "Pošlji" sends, and the credentials its keys name), values set on the
// "Variables" page or taken from an answer for this session, and the placeholders of every request resolved
// against them before it goes (a placeholder without a value ends the call, naming it and its line, before
// anything is sent). The chosen folder and environment are kept in the settings file.
#pragma once

#include "seam/Registration.h"
#include "variables/VariableSources.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>

namespace qev::seam {
class AddedPage;
class WindowSeam;
} // namespace qev::seam

namespace qev::service {
struct CallSetup;
}

namespace qev::variablesview {

class EnvironmentChooser;
class PlaceholderHints;
class VariablesPage;

class VariablesAttachment : public QObject {
    Q_OBJECT
public:
    explicit VariablesAttachment(seam::WindowSeam& window);
    ~VariablesAttachment() override;

    // The values a request is resolved against now (any thread).
    variables::VariableSources sources() const;
    // The request text with its placeholders resolved; throws VariableError (any thread).
    QString resolve(const QString& text) const;
    // A field's value with its placeholders resolved as they stand in plain text; throws VariableError.
    QString resolveValue(const QString& value) const;

private:
    void chooseEnvironment(const QString& file, bool takeAddress);
    // The chosen environment's credentials in the call's set-up; throws naming a key that cannot be used.
    void addCredentials(service::CallSetup& setup) const;
    void setValue(const QString& name, const QString& value);
    void removeValue(const QString& name);
    void takeValue(const QString& name, const QString& xpath);
    // Replaces a layer of this session's (values are never changed once handed out).
    void replaceLayer(std::shared_ptr<const variables::VariableLayer>& layer,
                      std::shared_ptr<const variables::VariableLayer> by);
    void showValues();

    seam::WindowSeam& window_;
    QPointer<EnvironmentChooser> chooser_;
    seam::Registration chooserPlace_;
    std::unique_ptr<seam::AddedPage> page_;
    QPointer<VariablesPage> pageWidget_;
    QByteArray lastAnswer_;
    PlaceholderHints* hints_;

    mutable std::mutex lock_;
    std::shared_ptr<const variables::VariableLayer> environment_;
    QString environmentFile_;
    std::shared_ptr<const variables::VariableLayer> session_;
    std::shared_ptr<const variables::VariableLayer> taken_;

    seam::Registration preparation_;
    seam::Registration secretSource_;
    seam::Registration callPreparation_;
    seam::Registration storedOptions_;
};

} // namespace qev::variablesview
