// Writing a suite's files: a call kept as a case, and an answer accepted as a case's expected one.
#include "suite/CaseFiles.h"
#include "platform/core/TextEncoding.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::suite;
using namespace qev::test;

TEST(CaseFiles, RecordsARequestItsAnswerAndEmptyChecks) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/suite")); // made when missing
    const QString request = QStringLiteral("<Q>Pošlji čez žico</Q>");
    const SuiteCase made = recordCase(folder, QStringLiteral("order 1"), request, "<R><V>1</V></R>");
    EXPECT_EQ(made.folder, folder);
    EXPECT_EQ(made.name, QStringLiteral("order 1"));
    // The file is compared as bytes, so this also fixes UTF-8 as the encoding of a request that
    // declares none.
    EXPECT_EQ(readFile(made.requestPath()), request.toUtf8());
    EXPECT_EQ(readFile(made.expectedPath()), QByteArray("<R><V>1</V></R>"));
    EXPECT_EQ(readFile(made.checksPath()), QByteArray());
    ASSERT_EQ(listCases(folder).size(), 1u);
    // The three entries are the request, the expected document and the checks. Hidden ones are
    // listed too, so a leftover temporary file would show, and the empty checks file is proved to
    // exist.
    EXPECT_EQ(listCases(folder)[0].name, made.name);
    // Nothing else is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST(CaseFiles, ARequestDeclaringAnotherEncodingReadsBackAsItWas) {
    QTemporaryDir dir;
    const QString request =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<Q>Pošlji čez žico</Q>");
    // The comparison goes through the decoder rather than the raw bytes: what matters is that the
    // declaration and the letters outside ASCII both survive the round trip.
    const SuiteCase made = recordCase(dir.path(), QStringLiteral("declared"), request, "<R/>");
    EXPECT_EQ(text::decodeRequestFile(readFile(made.requestPath())).text, request);
}

TEST(CaseFiles, RefusesABadNameAndAnExistingCase) {
    QTemporaryDir dir;
    // Covers an empty name, both kinds of slash, a leading dot, control characters and length. The
    // limit is 200 bytes of UTF-8, not characters: 201 times x is one too many, and 101 times
    // U+010D is refused as well because it takes 202 bytes.
    for (const QString& name :
         {QString(), QStringLiteral("a/b"), QStringLiteral("..\\x"), QStringLiteral(".x"),
          QStringLiteral(".."), QStringLiteral("a\nb"), QStringLiteral("tab\there"), QString(201, u'x'),
          QString(101, QChar(0x10D))}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(caseNameProblem(name).isEmpty());
        EXPECT_THROW(recordCase(dir.path(), name, QStringLiteral("<Q/>"), "<R/>"), SuiteError);
    }
    EXPECT_TRUE(caseNameProblem(QString(200, u'x')).isEmpty());
    EXPECT_TRUE(caseNameProblem(QStringLiteral("naročilo 7 (storno)")).isEmpty());
    // Still empty after every refusal, so a bad name is turned down before any file is made.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    const SuiteCase made = recordCase(dir.path(), QStringLiteral("a"), QStringLiteral("<Q/>"), "<R>1</R>");
    // Gives the checks file content of its own, so that the last expectation can tell whether
    // recording again kept it.
    writeFile(made.checksPath(), "ignore //Stamp\n");
    EXPECT_THROW(recordCase(dir.path(), QStringLiteral("a"), QStringLiteral("<Q2/>"), "<R>2</R>"),
                 SuiteError);
    EXPECT_EQ(readFile(made.expectedPath()), QByteArray("<R>1</R>"));
    // An expected file alone is a case too.
    writeFile(dir.filePath(QStringLiteral("b.expected.xml")), "<R/>");
    EXPECT_THROW(recordCase(dir.path(), QStringLiteral("b"), QStringLiteral("<Q/>"), "<R/>"), SuiteError);

    // Recorded again on purpose: the request and answer are new, the checks stay.
    recordCase(dir.path(), QStringLiteral("a"), QStringLiteral("<Q2/>"), "<R>2</R>", true);
    EXPECT_EQ(readFile(made.requestPath()), QByteArray("<Q2/>"));
    EXPECT_EQ(readFile(made.expectedPath()), QByteArray("<R>2</R>"));
    EXPECT_EQ(readFile(made.checksPath()), QByteArray("ignore //Stamp\n"));
}

TEST(CaseFiles, AcceptingReplacesTheExpectedDocumentButNeverThroughALink) {
    QTemporaryDir dir;
    const SuiteCase made = recordCase(dir.path(), QStringLiteral("a"), QStringLiteral("<Q/>"), "<R>1</R>");
    acceptAnswer(made, "<R>2</R>");
    EXPECT_EQ(readFile(made.expectedPath()), QByteArray("<R>2</R>"));
    EXPECT_EQ(readFile(made.requestPath()), QByteArray("<Q/>"));

    // A link to a file outside the suite stays as it is, and so does that file.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("precious.xml"));
    writeFile(target, "<keep/>");
    // The real file has to go first, as a link can't be created over an existing one.
    ASSERT_TRUE(QFile::remove(made.expectedPath()));
    ASSERT_TRUE(QFile::link(target, made.expectedPath()));
    EXPECT_THROW(acceptAnswer(made, "<R>3</R>"), SuiteError);
    // Asking for replacement does not lift the rule about links.
    EXPECT_THROW(recordCase(dir.path(), QStringLiteral("a"), QStringLiteral("<Q/>"), "<R>3</R>", true),
                 SuiteError);
    // Two ways of going wrong are told apart: writing through the link would change the target,
    // while renaming a new file over it would leave the target alone but lose the link.
    EXPECT_EQ(readFile(target), QByteArray("<keep/>"));
    EXPECT_TRUE(QFileInfo(made.expectedPath()).isSymLink());
    // A name that leaves the folder is refused before anything is written.
    EXPECT_THROW(acceptAnswer({dir.path(), QStringLiteral("../escape")}, "<R/>"), SuiteError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("../escape.expected.xml"))));
}
