// Whole documents checked against compiled schemas: the corpus beside xmllint's verdicts, where each
// problem is, schemas that cannot be compiled, and what is never read.
#include "checks/SchemaValidator.h"
#include "platform/core/CallControl.h"
#include "schema/SchemaFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::checks;
using qev::test::SchemaFiles;

namespace {

// Compiles schemas, checks whole documents against them and compares the reports: verdict, problem
// count, and where each problem lies and what it says. The corpus folders are walked to give one
// parameterized case per document, and its result is held against an xmllint process run on the
// same two files, so that program must be installed. The remaining tests use corpus or demo files,
// or write small schemas into a SchemaFiles of their own. Compiling comes first throughout: a
// validator is had only from a schema that compiled, otherwise SchemaCompileError is thrown.
struct CorpusCase {
    QString schema;
    QString document;
};

// Every document of the corpus with the schema of its folder; the demo folder uses the demo's schema.
std::vector<CorpusCase> corpusCases() {
    std::vector<CorpusCase> cases;
    const QDir corpus(QStringLiteral(QEV_CHECKS_CORPUS));
    // Sorted by name, so the cases keep the same order from run to run.
    for (const QString& folder : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(corpus.filePath(folder));
        // Outside the demo folder the first matching schema serves all documents beside it;
        // value(0) gives an empty name instead of reading out of range when none matches.
        QString schema =
            folder == QLatin1String("demo")
                ? QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd")
                : dir.filePath(
                      dir.entryList({QStringLiteral("*Request.xsd"), QStringLiteral("Facets.xsd")}).value(0));
        for (const QString& document : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
            cases.push_back({schema, dir.filePath(document)});
    }
    return cases;
}

struct XmllintVerdict {
    bool valid = false;
    QSet<QString> elements; // named by its messages
};

// Applied to xmllint's messages and to the validator's own, so both sides are reduced alike:
// "Element 'Code': ..." gives Code. A set drops order and repeats, which the two may differ in.
QSet<QString> namedElements(const QString& messages) {
    static const QRegularExpression named(QStringLiteral("Element '([^']+)'"));
    QSet<QString> names;
    for (auto it = named.globalMatch(messages); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

XmllintVerdict xmllint(const QString& schema, const QString& document) {
    QProcess process;
    // --noout keeps the document itself out of the output, and --nonet keeps xmllint off the
    // network.
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"),
                                              QStringLiteral("--schema"), schema, document});
    EXPECT_TRUE(process.waitForFinished(60000)) << "xmllint did not run";
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // xmllint exits with 0 for a valid document and 3 for an invalid one. Any other code means
    // that it could not do the check, and would otherwise pass for the verdict "invalid".
    EXPECT_TRUE(process.exitCode() == 0 || process.exitCode() == 3) << errors.toStdString();
    return {process.exitCode() == 0, namedElements(errors)};
}

void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.document.toStdString();
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, SameVerdictAsXmllintNamingTheSameElements) {
    const CorpusCase& c = GetParam();
    const XmllintVerdict reference = xmllint(c.schema, c.document);
    // The file name is a second opinion on the reference: "invalid-second-item.xml" does not start
    // with "valid-", so xmllint must refuse it. When the two disagree the comparison below has no
    // basis, hence the ASSERT.
    const bool meantValid = QFileInfo(c.document).fileName().startsWith(QLatin1String("valid-"));
    ASSERT_EQ(reference.valid, meantValid) << "the corpus file's name says otherwise";

    const ValidationReport report = SchemaValidator::compile(c.schema)->validateFile(c.document);
    QString ours;
    for (const ValidationProblem& p : report.problems)
        ours += describe(p) + u'\n';
    EXPECT_EQ(report.valid(), reference.valid) << ours.toStdString();
    // The count includes problems beyond the listing limit, so equality shows that nothing was
    // left out of the list.
    EXPECT_EQ(report.problemCount, static_cast<int>(report.problems.size()));
    EXPECT_EQ(namedElements(ours), reference.elements) << ours.toStdString();
    // Lines count from 1; a 0 would mean that the place is unknown.
    for (const ValidationProblem& p : report.problems) {
        EXPECT_GT(p.line, 0) << describe(p).toStdString();
        EXPECT_TRUE(p.path.startsWith(QLatin1String("/Requests"))) << describe(p).toStdString();
    }
    // This works one way only: for undeclared-root.xml either value of rootDeclared passes.
    EXPECT_TRUE(report.rootDeclared || c.document.endsWith(QLatin1String("undeclared-root.xml")));
}

// corpusCases() runs while the tests are registered, so a document added to the corpus becomes a
// case without a change here. The folder in the name keeps files of the same name in two folders
// apart.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpusCases()), [](const auto& info) {
    const QFileInfo file(info.param.document);
    return qev::test::testNameOf((file.dir().dirName() + u'_' + file.baseName()).toUtf8().constData());
});

TEST(SchemaValidator, EachProblemHasItsLineColumnPathAndMessage) {
    const auto validator =
        SchemaValidator::compile(QStringLiteral(QEV_CHECKS_CORPUS "/orders/OrderRequest.xsd"));
    const ValidationReport report =
        validator->validateFile(QStringLiteral(QEV_CHECKS_CORPUS "/orders/invalid-second-item.xml"));
    ASSERT_EQ(report.problemCount, 1);
    const ValidationProblem& p = report.problems.front();
    EXPECT_EQ(p.line, 7);
    EXPECT_GT(p.column, 0);
    // Item is the second of its name under PlaceOrder and carries an index; the single Amount
    // carries none.
    EXPECT_EQ(p.path, QStringLiteral("/Requests/PlaceOrder/Item[2]/Amount"));
    EXPECT_TRUE(p.message.contains(QLatin1String("'0'"))) << p.message.toStdString();
    // The exact column is left open by using the reported one. The message is filled in last, so a
    // percent sign with a digit inside it is not taken for a placeholder.
    EXPECT_EQ(describe(p), QStringLiteral("line 7, column %1, /Requests/PlaceOrder/Item[2]/Amount: %2")
                               .arg(p.column)
                               .arg(p.message));
}

TEST(SchemaValidator, AProblemAtAnElementsEndKeepsThatElementsPath) {
    const auto validator = SchemaValidator::compile(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    const ValidationReport report = validator->validateText(QStringLiteral(
        "<Requests>\n<OrderStatus>\n<OrderNumber>1</OrderNumber>\n</OrderStatus>\n<Shipment/>\n</Requests>"));
    // The two problems read by index below must exist; further ones are allowed.
    ASSERT_GE(report.problemCount, 2);
    EXPECT_EQ(report.problems[0].path, QStringLiteral("/Requests/OrderStatus"));
    EXPECT_EQ(report.problems[0].line, 4);
    EXPECT_EQ(report.problems[1].path, QStringLiteral("/Requests/Shipment"));
}

// Documents that cannot be read as XML end the check with why, as the XML layer would say it.
TEST(SchemaValidator, DocumentsThatAreNoXmlEndWithTheReason) {
    const auto validator = SchemaValidator::compile(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    QByteArray deep;
    // None of the 300 elements is closed, yet the depth must be the reason given: the limit of 256
    // is passed before the end of the input shows the missing end tags.
    for (int i = 0; i < 300; ++i)
        deep += "<Requests>";
    const struct {
        const char* title;
        QByteArray document;
        const char* expected;
    } cases[] = {
        {"not well-formed", "<Requests><OrderStatus></Requests>", "tag mismatch"},
        {"empty", "", "empty"},
        {"entity declared", "<!DOCTYPE Requests [<!ENTITY x \"y\">]><Requests>&x;</Requests>",
         "Entity declarations are not accepted"},
        {"external entity",
         "<!DOCTYPE Requests [<!ENTITY x SYSTEM \"/etc/passwd\">]><Requests>&x;</Requests>",
         "Entity declarations are not accepted"},
        {"nested too deep", deep, "nested more than 256 levels deep"},
    };
    for (const auto& c : cases) {
        const ValidationReport report = validator->validate(SharedBytes(c.document));
        ASSERT_FALSE(report.valid()) << c.title;
        // Ordinary schema problems may be listed before the reason, so it is looked for in all
        // messages together.
        QString messages;
        for (const ValidationProblem& p : report.problems)
            messages += p.message + u'\n';
        EXPECT_TRUE(messages.contains(QLatin1String(c.expected), Qt::CaseInsensitive))
            << c.title << ": " << messages.toStdString();

        EXPECT_FALSE(report.problems.back().message.contains(QLatin1String("root:"))) << c.title;
    }
}

TEST(SchemaValidator, BytesKeepTheirEncodingAndTextIgnoresTheDeclaredOne) {
    SchemaFiles files;
    const auto validator = SchemaValidator::compile(files.write(
        QStringLiteral("Letters.xsd"),
        SchemaFiles::xsd(
            "<xs:element name=\"R\"><xs:simpleType><xs:restriction base=\"xs:string\">"
            "<xs:enumeration value=\"\u010C\u017E\u0161\"/></xs:restriction></xs:simpleType></xs:element>")));
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n";
    // In windows-1250 these three bytes are the three letters of the enumeration.
    EXPECT_TRUE(validator->validate(SharedBytes(declaration + "<R>\xC8\x9E\x9A</R>")).valid());
    EXPECT_TRUE(
        validator->validateText(QString::fromUtf8(declaration + "<R>\u010C\u017E\u0161</R>")).valid());
    // The same letters as UTF-8 take six bytes, which the declared windows-1250 turns into six
    // other characters, so the value no longer matches. The text above was already decoded, which
    // is why its declaration must not count.
    EXPECT_FALSE(validator->validate(SharedBytes(declaration + "<R>\u010C\u017E\u0161</R>")).valid());
}

TEST(SchemaValidator, ACheckGivenUpStops) {
    const auto validator = SchemaValidator::compile(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    CallControl control;
    // Cancelled before the check starts, so the result does not depend on timing. The check ends
    // with an exception and not with a report that could be taken for a verdict.
    control.cancel();
    EXPECT_THROW(validator->validate(SharedBytes(QByteArray("<Requests/>")), &control), CallCancelled);
}

TEST(SchemaValidator, ManyProblemsAreCountedButListedUpToTheLimit) {
    SchemaFiles files;
    const auto validator = SchemaValidator::compile(files.write(
        QStringLiteral("Numbers.xsd"),
        SchemaFiles::xsd("<xs:element name=\"R\"><xs:complexType><xs:sequence><xs:element name=\"V\" "
                         "type=\"xs:int\" maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType>"
                         "</xs:element>")));
    QByteArray document = "<R>";
    // The first V stands on the line of the opening R and each one ends its line, so the nth V is
    // on line n. That is why the last listed problem has the limit both as its index and as its
    // line.
    for (int i = 0; i < kMaxListedProblems + 50; ++i)
        document += "<V>x</V>\n";
    document += "</R>";
    const ValidationReport report = validator->validate(SharedBytes(document));
    EXPECT_EQ(report.problemCount, kMaxListedProblems + 50);
    ASSERT_EQ(static_cast<int>(report.problems.size()), kMaxListedProblems);
    EXPECT_EQ(report.problems.back().path, QStringLiteral("/R/V[%1]").arg(kMaxListedProblems));
    EXPECT_EQ(report.problems.back().line, kMaxListedProblems);
}

// A schema the validator cannot compile names the file and line of the first error.
TEST(SchemaValidator, ASchemaThatCannotBeCompiledNamesItsFileAndLine) {
    SchemaFiles files;
    // Written once for the case that includes it; Broken.xsd is written anew for each case.
    files.write(QStringLiteral("Entity.xsd"), "<!DOCTYPE xs:schema [<!ENTITY t \"xs:string\">]>\n" +
                                                  SchemaFiles::xsd("<xs:element name=\"E\" type=\"&t;\"/>"));
    const struct {
        const char* title;
        QByteArray schema;
        const char* expected; // in the message beside the file
    } cases[] = {
        {"a construct of XML Schema 1.1",
         SchemaFiles::xsd("<xs:element name=\"R\">\n<xs:complexType>\n<xs:sequence/>\n"
                          "<xs:assert test=\"true()\"/>\n</xs:complexType>\n</xs:element>"),
         "line 6"},
        {"an import that cannot be found",
         SchemaFiles::xsd("<xs:import namespace=\"urn:gone\" schemaLocation=\"Gone.xsd\"/>\n"
                          "<xs:element name=\"R\" type=\"g:T\"/>",
                          "xmlns:g=\"urn:gone\""),
         "line 4"},
        {"an include that cannot be found", SchemaFiles::xsd("<xs:include schemaLocation=\"Missing.xsd\"/>"),
         "line 3"},
        {"an undefined type", SchemaFiles::xsd("\n<xs:element name=\"R\" type=\"Nothing\"/>"), "line 4"},
        {"an entity declared in an included file",
         SchemaFiles::xsd("<xs:include schemaLocation=\"Entity.xsd\"/>"),
         "Entity declarations are not accepted"},
        {"an include of a device", SchemaFiles::xsd("<xs:include schemaLocation=\"/dev/zero\"/>"),
         "not a regular file"},
        {"not a schema", "<html/>", "is not a schema document"},
    };
    for (const auto& c : cases) {
        const QString path = files.write(QStringLiteral("Broken.xsd"), c.schema);
        try {
            SchemaValidator::compile(path);
            ADD_FAILURE() << c.title << ": compiled";
        } catch (const SchemaCompileError& e) {
            // The path of the compiled schema must be named even when the error lies in an
            // included file, as with Entity.xsd.
            EXPECT_TRUE(e.message().contains(path)) << c.title << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.expected)))
                << c.title << ": " << e.message().toStdString();
        }
    }
}

// An import or include that names an address is never fetched, whether or not the schema needs it.
TEST(SchemaValidator, ARemoteSchemaLocationIsNotFetched) {
    // The server offers the very type that Needed.xsd lacks, so a fetch would make that schema
    // compile and the test fail.
    qev::test::TestHttpServer server([](const qev::test::RecordedRequest&) {
        return qev::test::CannedResponse{200, "text/xml",
                                         SchemaFiles::xsd("<xs:simpleType name=\"T\"><xs:restriction "
                                                          "base=\"xs:string\"/></xs:simpleType>",
                                                          "targetNamespace=\"urn:far\"")
                                             .toStdString()};
    });
    SchemaFiles files;
    const QString address = server.url(QStringLiteral("/Far.xsd"));
    const QString needed =
        files.write(QStringLiteral("Needed.xsd"),
                    SchemaFiles::xsd("<xs:import namespace=\"urn:far\" schemaLocation=\"" + address.toUtf8() +
                                         "\"/>\n<xs:element name=\"R\" type=\"f:T\"/>",
                                     "xmlns:f=\"urn:far\""));
    try {
        SchemaValidator::compile(needed);
        ADD_FAILURE() << "compiled with a type from an address";
    } catch (const SchemaCompileError& e) {
        EXPECT_TRUE(e.message().contains(address)) << e.message().toStdString();
    }
    // Nothing here refers to urn:far, so the import may stay unresolved and the schema still
    // compiles.
    const QString unused = files.write(QStringLiteral("Unused.xsd"),
                                       SchemaFiles::xsd("<xs:import namespace=\"urn:far\" schemaLocation=\"" +
                                                        address.toUtf8() + "\"/>\n<xs:element name=\"R\"/>"));
    EXPECT_TRUE(SchemaValidator::compile(unused)->validateText(QStringLiteral("<R/>")).valid());
    // Asked last, so it covers both compilations; a fetch for the unused import would show nowhere
    // else.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
