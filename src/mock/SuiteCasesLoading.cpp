/*
 * Turns a suite folder into the list of recorded cases the mock works with. For each case
 * loadRecordedCases() reads the checks file twice, once for the suite's checks and once through
 * readCaseBehaviour(), then the request and the expected document where they exist. Placeholders
 * in an XML request become both a pattern, made by requestTemplate(), and an ignored path, so they
 * have to be found before the canonical form is made. A case that cannot be read ends the whole
 * load with an exception.
 */
#include "mock/SuiteCasesLoading.h"

#include "checks/SchemaValidator.h"
#include "compare/CompareError.h"
#include "mock/MockError.h"
#include "platform/core/TextEncoding.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "suite/CaseChecks.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"
#include "variables/BuiltInValues.h"

#include <QFile>
#include <QFileInfo>
#include <map>

namespace qev::mock {
namespace {

// "${name}" and its kin in a text of the request file; "$${" is a literal "${".
RequestTemplate requestTemplate(const QString& path, const QString& text) {
    // Builds an anchored pattern with one capture group for each placeholder and the rest escaped:
    // "a${x}b" becomes "^a(.*?)b$" with the names ["x"]. The names stay in step with the groups,
    // so names[i] belongs to group i + 1.
    RequestTemplate t;
    t.path = path;
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("${"), at);
        if (open < 0)
            break;
        if (open > 0 && text[open - 1] == u'$') {
            // The text is taken up to the first "$" of "$${", which is dropped. For "$${x}" the
            // loop goes on behind the brace, and "x}" is matched as plain text.
            pattern += QRegularExpression::escape(text.mid(at, open - 1 - at)) +
                       QRegularExpression::escape(QStringLiteral("${"));
            at = open + 2;
            continue;
        }
        const qsizetype close = text.indexOf(u'}', open + 2);
        // A "${" that is never closed is no placeholder; it is matched literally with the rest.
        if (close < 0)
            break;
        pattern += QRegularExpression::escape(text.mid(at, open - at)) + QStringLiteral("(.*?)");
        const QString name = text.mid(open + 2, close - open - 2);
        // ${env:NAME}, ${xml:name} and the built-ins take any text and give no value.
        t.names << ((name.contains(u':') || variables::isBuiltInName(name)) ? QString() : name);
        at = close + 1;
    }
    pattern += QRegularExpression::escape(text.mid(at)) + QStringLiteral("$");
    // A placeholder's value may span lines, so the dot has to match line breaks too.
    t.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
    return t;
}

QString decodedFile(const QString& path) {
    return text::decodeRequestFile(suite::readCaseFile(path)).text;
}

// Gives the message of a Response whose first child element is a ResponseError with code 2000.
// Another shape, another code or text that is not XML gives nullopt; a 2000 without an
// ErrorMessage gives an empty message.
std::optional<QString> expectedFault(const QString& expectedText) {
    try {
        const xml::XmlDocument doc = xml::XmlDocument::parseText(expectedText);
        xmlNodePtr root = doc.root();
        if (!root || xml::localName(root) != QLatin1String("Response"))
            return std::nullopt;
        xmlNodePtr error = xml::firstElementChild(root);
        if (!error || xml::localName(error) != QLatin1String("ResponseError"))
            return std::nullopt;
        QString code;
        QString message;
        for (xmlNodePtr c : xml::elementChildren(error)) {
            if (xml::localName(c) == QLatin1String("ErrorCode"))
                code = xml::textContent(c).trimmed();
            else if (xml::localName(c) == QLatin1String("ErrorMessage"))
                message = xml::textContent(c);
        }
        if (code != QLatin1String("2000"))
            return std::nullopt;
        return message;
    } catch (const xml::XmlError&) {
        return std::nullopt;
    }
}

} // namespace

// A case without a checks file has the default behaviour. Lines that do not begin with a behaviour
// keyword are passed over here.
MockBehaviour readCaseBehaviour(const QString& checksPath) {
    QFile file(checksPath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw MockError(QStringLiteral("Could not read %1: %2").arg(checksPath, file.errorString()));
    MockBehaviour behaviour;
    int lineNumber = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Counted before blank lines and remarks are skipped, so the number in an error is the
        // line's place in the file.
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            const QStringList words = splitWords(line);
            if (!words.isEmpty() && isBehaviourKeyword(words[0]))
                behaviour.overlay(parseBehaviours(words));
        } catch (const MockError& e) {
            throw MockError(
                QStringLiteral("%1, line %2: %3").arg(checksPath).arg(lineNumber).arg(e.message()));
        }
    }
    return behaviour;
}

std::vector<RecordedCase> loadRecordedCases(const QString& suiteFolder) {
    std::vector<RecordedCase> loaded;
    // Cases that name the same schema file share one compiled validator; it is compiled when the
    // first of them is reached.
    std::map<QString, std::shared_ptr<const checks::SchemaValidator>> schemas;
    try {
        for (const suite::SuiteCase& c : suite::listSuite(suiteFolder)) {
            RecordedCase r;
            r.name = c.name;
            const suite::CaseChecks checks = suite::readCaseChecks(c.checksPath(), suiteFolder);
            r.behaviour = readCaseBehaviour(c.checksPath());
            if (checks.schema && !checks.schemaFile.isEmpty()) {
                auto& schema = schemas[checks.schemaFile];
                if (!schema) {
                    try {
                        schema = checks::SchemaValidator::compile(checks.schemaFile);
                    } catch (const Exception& e) {
                        // The schema's own error is wrapped with the checks file that asked for
                        // it, so the message shows which case to look at.
                        throw MockError(QStringLiteral("%1: %2").arg(c.checksPath(), e.message()));
                    }
                }
                r.schema = schema;
            }
            QStringList ignored = checks.ignoredPaths;
            // A case without a request file is still loaded, with its behaviour, schema, ignored
            // paths and expected document.
            if (QFileInfo::exists(c.requestPath())) {
                r.requestText = decodedFile(c.requestPath());
                r.requestUtf8 = SharedBytes(r.requestText.toUtf8());
                try {
                    const xml::XmlDocument doc = xml::XmlDocument::parseText(r.requestText, c.requestPath());
                    r.requestIsXml = doc.root() != nullptr;
                    if (r.requestIsXml) {
                        for (const PlaceholderPlace& place : placeholderPlaces(doc.root())) {
                            r.templates.push_back(requestTemplate(place.path, place.text));
                            // What fills a placeholder differs from call to call, so its place
                            // joins the ignored paths before the canonical request is made from
                            // them.
                            ignored << place.path;
                        }
                        r.ignored = compare::IgnoredPaths(ignored);
                        r.canonical = canonicalRequest(doc.root(), r.ignored);
                    }
                } catch (const xml::XmlError&) {
                    // A request that is not XML is no error: the case falls back to the canonical
                    // form of plain text.
                    r.requestIsXml = false;
                }
                if (!r.requestIsXml)
                    r.canonical = canonicalText(r.requestText);
            }
            // Reached with paths still unset when the request is missing or is not XML; the paths
            // from the checks file are kept for those cases too.
            if (r.ignored.isEmpty() && !ignored.isEmpty())
                r.ignored = compare::IgnoredPaths(ignored);
            QStringList key = r.ignored.patterns();
            // Sorted so that the order of the paths does not matter: "b", "a" and "a", "b" both
            // give the key "a", line break, "b".
            key.sort();
            r.ignoreKey = key.join(u'\n');
            r.expectedPath = c.expectedPath();
            if (QFileInfo::exists(c.expectedPath())) {
                r.expectedText = decodedFile(c.expectedPath());
                // Only an error document can stand for a fault; most expected documents are not read here.
                if (r.expectedText.contains(QLatin1String("ResponseError")))
                    r.faultMessage = expectedFault(r.expectedText);
            }
            loaded.push_back(std::move(r));
        }
    } catch (const suite::SuiteError& e) {
        throw MockError(e.message());
    } catch (const compare::CompareError& e) {
        throw MockError(e.message());
    }
    return loaded;
}

} // namespace qev::mock
