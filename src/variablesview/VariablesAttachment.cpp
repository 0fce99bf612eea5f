/*
 * Connects the variable layers to the main window: environment, session and taken values feed the
 * request text, the call's credentials, the secret list and the page. Each layer is an immutable
 * object behind a shared pointer; a change builds a new layer and replaceLayer() swaps it in under
 * lock_, then refreshes the page. Readers take a snapshot through sources() and work on it without
 * the lock. Choosing an environment can also set the call address, and the stored options bring
 * back folder and environment without touching that address.
 */
#include "variablesview/VariablesAttachment.h"

#include "checks/Expectation.h"
#include "platform/core/Exception.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/xml/XmlDocument.h"
#include "seam/WindowSeam.h"
#include "service/Call.h"
#include "service/EnvironmentCredentials.h"
#include "variables/EnvironmentFile.h"
#include "variables/PlaceholderText.h"
#include "variables/SecretMask.h"
#include "variables/VariableError.h"
#include "variablesview/EnvironmentChooser.h"
#include "variablesview/PlaceholderHints.h"
#include "variablesview/VariablesPage.h"

#include <QFileInfo>

namespace qev::variablesview {
namespace {

// These names are the keys in the settings file: a renamed one no longer finds what was stored
// under the old name.
const QString kSection = QStringLiteral("VARIABLES");
const QString kFolderKey = QStringLiteral("Folder");
const QString kEnvironmentKey = QStringLiteral("Environment");

// The labels appear in the page's "From" column for values of the session and taken layers.
const QString kSessionLabel = QStringLiteral("this session");
const QString kTakenLabel = QStringLiteral("answer");

// A copy of the layer with one value set or removed.
std::shared_ptr<variables::VariableLayer> changed(const variables::VariableLayer* layer,
                                                  variables::ValueOrigin origin, const QString& label,
                                                  const QString& name, const QString* value) {
    // A null layer starts from an empty one. With A=1 and B=2, changing B to 3 gives A=1, B=3; a
    // null value for B gives A=1 alone, and removing a name that is not there gives an equal copy.
    // The secret flag of the values kept is carried over.
    auto copy = std::make_shared<variables::VariableLayer>(origin, label);
    if (layer) {
        for (const QString& kept : layer->names())
            if (kept != name || value)
                copy->set(kept, layer->find(kept)->text, layer->find(kept)->secret);
    }
    if (value)
        copy->set(name, *value);
    return copy;
}

} // namespace

VariablesAttachment::VariablesAttachment(seam::WindowSeam& window) : window_(window) {
    chooser_ = new EnvironmentChooser;
    chooserPlace_ = window_.addTargetWidget(chooser_);
    connect(chooser_, &EnvironmentChooser::environmentChosen, this,
            [this](const QString& file) { chooseEnvironment(file, true); });

    page_ = window_.addPage(
        QStringLiteral("Variables"), {QStringLiteral("Checks"), QStringLiteral("History")}, [this] {
            auto* page = new VariablesPage;
            // Until this runs there is no page, and showValues() and takeValue() return at once.
            pageWidget_ = page;
            connect(page, &VariablesPage::setRequested, this, &VariablesAttachment::setValue);
            connect(page, &VariablesPage::removeRequested, this, &VariablesAttachment::removeValue);
            connect(page, &VariablesPage::takeRequested, this, &VariablesAttachment::takeValue);
            // Queued, so the table is filled after the page has been returned to the window;
            // values set before the page existed appear through this call.
            QMetaObject::invokeMethod(this, &VariablesAttachment::showValues, Qt::QueuedConnection);
            return page;
        });

    hints_ = new PlaceholderHints([this](const QString& value) { return resolveValue(value); }, this);
    // The hints are attached anew at each schema load, to the request tabs the window has at that
    // time.
    connect(&window_.events(), &seam::WindowEvents::requestSchemaLoaded, this,
            [this] { hints_->attach(window_.requestTabs()); });

    // Each recorded call replaces the answer, so takeValue() reads the latest one; a record with
    // an empty response leaves nothing to take from.
    connect(&window_.events(), &seam::WindowEvents::callRecorded, this,
            [this](const service::CallRecord& record) { lastAnswer_ = record.responseDocument; });

    preparation_ = window_.addRequestPreparation([this](const QString& text) { return resolve(text); });
    secretSource_ = window_.addSecretSource([this] { return sources().secretValues(); });
    callPreparation_ =
        window_.addCallPreparation([this](service::CallSetup& setup) { addCredentials(setup); });

    storedOptions_ = window_.addStoredOptions(
        {[this](const ini::ProfileDocument& file) {
             // The chooser must list the folder before chosenFile() is asked, since the stored
             // environment is known by name and the file comes from the chooser.
             const QString folder = file.readString(kSection, kFolderKey, {});
             const QString chosen = file.readString(kSection, kEnvironmentKey, {});
             if (!chooser_)
                 return;
             chooser_->showFolder(folder, chosen);
             // The address was kept in the settings with the rest: it stays as it was saved.
             chooseEnvironment(chooser_->chosenFile(), false);
         },
         [this](ini::ProfileDocument& file) {
             if (!chooser_)
                 return true;
             // Nothing is written for a tester who never chose a folder.
             if (chooser_->folder().isEmpty() && !file.contains(kSection, kFolderKey))
                 return true;
             // An empty folder is still written when the key exists, so that a folder stored
             // earlier does not come back at the next start.
             return file.writeString(kSection, kFolderKey, chooser_->folder()) &&
                    file.writeString(kSection, kEnvironmentKey, chooser_->chosenName());
         }});
}

// Defined here because the header only declares AddedPage, and the unique_ptr needs the complete
// type to delete it.
VariablesAttachment::~VariablesAttachment() = default;

// Copies the shared pointers under the lock and returns a set of its own. A later replaceLayer()
// does not disturb a request being resolved, as the old layers live on for as long as a snapshot
// holds them. Layers not set yet are left out.
variables::VariableSources VariablesAttachment::sources() const {
    variables::VariableSources sources;
    const std::lock_guard guard(lock_);
    for (const auto& layer : {environment_, session_, taken_})
        if (layer)
            sources.setLayer(layer);
    return sources;
}

QString VariablesAttachment::resolve(const QString& text) const {
    // A request without placeholders goes as it is, unread.
    if (!text.contains(QLatin1String("${")) && !text.contains(QLatin1String("$${")))
        return text;
    // The text is parsed as XML here and as plain text in resolveValue(). An exception from
    // parsing or resolving goes on to the caller.
    return variables::PlaceholderText::parse(text, variables::TextKind::Xml,
                                             variables::TextPlace::file(QStringLiteral("the request")))
        .resolve(sources());
}

// Only the environment layer supplies credentials; values set for the session or taken from an
// answer are not looked at. The lock is held just for the copies, so the work on the credentials
// does not block other readers.
void VariablesAttachment::addCredentials(service::CallSetup& setup) const {
    std::shared_ptr<const variables::VariableLayer> environment;
    QString file;
    {
        const std::lock_guard guard(lock_);
        environment = environment_;
        file = environmentFile_;
    }
    if (!environment)
        return;
    service::CallProof proof = service::environmentCredentials(environment.get(), file);
    service::takeSigningKey(proof);
    // Each part replaces the one in the set-up only when the environment gives it; otherwise what
    // the set-up already holds stays. User and password go over as a pair.
    if (proof.credentials.certificate.isSet())
        setup.credentials.certificate = proof.credentials.certificate;
    if (!proof.credentials.caFile.isEmpty())
        setup.credentials.caFile = proof.credentials.caFile;
    if (proof.credentials.hasBasic()) {
        setup.credentials.user = proof.credentials.user;
        setup.credentials.password = proof.credentials.password;
    }
    if (proof.wsSecurity.isSet())
        setup.wsSecurity = proof.wsSecurity;
}

QString VariablesAttachment::resolveValue(const QString& value) const {
    return variables::PlaceholderText::parse(value, variables::TextKind::Plain,
                                             variables::TextPlace::field(QStringLiteral("the field")))
        .resolve(sources());
}

// An empty file means no environment. A file that cannot be read also ends with none: the layer
// stays null, the reason is shown as a notice, and the environment chosen before is dropped.
void VariablesAttachment::chooseEnvironment(const QString& file, bool takeAddress) {
    std::shared_ptr<const variables::VariableLayer> layer;
    if (!file.isEmpty()) {
        try {
            const variables::EnvironmentFile environment = variables::EnvironmentFile::read(file);
            // Assigned before the address is resolved, so an address that fails to resolve gives a
            // notice and leaves the call address alone, while the environment's values still come
            // into force.
            layer = environment.toLayer();
            if (takeAddress) {
                if (const std::optional<QString> address = environment.address()) {
                    // The new layer is not in environment_ yet, so it is put into a local
                    // snapshot; the address can then use its own file's values as well as session
                    // and taken ones.
                    variables::VariableSources values = sources();
                    values.setLayer(layer);
                    window_.setCallAddress(
                        variables::PlaceholderText::parse(
                            *address, variables::TextKind::Plain,
                            variables::TextPlace::field(
                                QStringLiteral("the address of %1").arg(QFileInfo(file).fileName())))
                            .resolve(values));
                }
            }
            window_.sayNotice(QStringLiteral("Environment %1").arg(environment.name()));
        } catch (const std::exception& e) {
            window_.sayNotice(messageOf(e));
        }
    }
    {
        const std::lock_guard guard(lock_);
        environmentFile_ = layer ? file : QString();
    }
    replaceLayer(environment_, layer);
}

void VariablesAttachment::setValue(const QString& name, const QString& value) {
    // The inner function releases the lock on return. Holding it any longer would deadlock,
    // because replaceLayer() locks the same non-recursive mutex.
    const std::shared_ptr<const variables::VariableLayer> now = [this] {
        const std::lock_guard guard(lock_);
        return session_;
    }();
    replaceLayer(session_,
                 changed(now.get(), variables::ValueOrigin::CommandLine, kSessionLabel, name, &value));
}

// Removes the name from the session and taken layers. An environment value of the same name stays
// and is listed again once nothing nearer covers it.
void VariablesAttachment::removeValue(const QString& name) {
    std::shared_ptr<const variables::VariableLayer> session;
    std::shared_ptr<const variables::VariableLayer> taken;
    {
        const std::lock_guard guard(lock_);
        session = session_;
        taken = taken_;
    }
    replaceLayer(session_,
                 changed(session.get(), variables::ValueOrigin::CommandLine, kSessionLabel, name, nullptr));
    replaceLayer(taken_, changed(taken.get(), variables::ValueOrigin::Taken, kTakenLabel, name, nullptr));
}

// Evaluates the XPath on the last answer and stores the result in the taken layer. Every outcome
// past the first check is reported through the page; a failed or empty search leaves the layer as
// it was.
void VariablesAttachment::takeValue(const QString& name, const QString& xpath) {
    if (!pageWidget_)
        return;
    if (lastAnswer_.isEmpty()) {
        pageWidget_->showTaken(QStringLiteral("No answer yet: send a request first"));
        return;
    }
    try {
        const xml::XmlDocument document = xml::XmlDocument::parse(lastAnswer_, QStringLiteral("answer"));
        const std::optional<QString> value = checks::xpathValue(document, xpath);
        if (!value) {
            pageWidget_->showTaken(QStringLiteral("%1 finds nothing in the last answer").arg(xpath));
            return;
        }
        const std::shared_ptr<const variables::VariableLayer> now = [this] {
            const std::lock_guard guard(lock_);
            return taken_;
        }();
        replaceLayer(taken_, changed(now.get(), variables::ValueOrigin::Taken, kTakenLabel, name, &*value));
        pageWidget_->showTaken(QStringLiteral("%1 = %2").arg(name, *value));
    } catch (const std::exception& e) {
        pageWidget_->showTaken(messageOf(e));
    }
}

// The layer must be one of the members guarded by lock_. The inner scope ends the lock before
// showValues(), which locks it again through sources().
void VariablesAttachment::replaceLayer(std::shared_ptr<const variables::VariableLayer>& layer,
                                       std::shared_ptr<const variables::VariableLayer> by) {
    {
        const std::lock_guard guard(lock_);
        layer = std::move(by);
    }
    showValues();
}

void VariablesAttachment::showValues() {
    if (!pageWidget_)
        return;
    const variables::VariableSources values = sources();
    QList<ShownValue> shown;
    QStringList listed;
    // Nearest first: a name is listed with the value in force, from where it comes.
    for (const variables::ValueOrigin origin :
         {variables::ValueOrigin::Taken, variables::ValueOrigin::CommandLine,
          variables::ValueOrigin::Environment}) {
        const variables::VariableLayer* layer = values.layer(origin);
        if (!layer)
            continue;
        for (const QString& name : layer->names()) {
            // A name in both the taken layer and the environment gets one row, from "answer",
            // because the taken layer is visited first.
            if (listed.contains(name))
                continue;
            listed << name;
            const variables::VariableValue* value = layer->find(name);
            shown.append({name, value->secret ? QString::fromUtf16(variables::kMaskText) : value->text,
                          layer->label()});
        }
    }
    pageWidget_->showValues(shown);
}

} // namespace qev::variablesview
