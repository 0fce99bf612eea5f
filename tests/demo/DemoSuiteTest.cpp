// The example suite demo/suite run against the demo service: every case passes, and its checks
// are live (a kept answer or an expectation changed in a copy makes that case fail).
#include "DemoServer.h"
#include "service/QevPortalIntf.h"
#include "suite/SuiteFolder.h"
#include "suite/SuiteRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace qev::test {
namespace {

class DemoSuiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }

    // Runs all cases of the folder against this test's demo and returns the results by case name.
    // The callback fills a local map without a lock, so its calls must not overlap and must have
    // ended when runCases returns.
    std::map<QString, suite::CaseResult> run(const QString& folder) {
        suite::RunSetup setup;
        setup.address = QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port());
        setup.parallel = 4;
        std::map<QString, suite::CaseResult> results;
        suite::runCases(suite::listCases(folder), setup, [&](suite::CaseResult&& result) {
            // The name is copied first because the move below gives away the result that contains
            // it.
            const QString name = result.testCase.name;
            // If two results had the same name, emplace would keep the first.
            results.emplace(name, std::move(result));
        });
        return results;
    }

    // The example suite and the schemas its checks name, copied into a folder of the test's own.
    QString copyOfSuite() {
        // Takes only the files directly in each folder. Failures are recorded with EXPECT and
        // ADD_FAILURE because ASSERT can't be used in a function that returns a value.
        for (const QString& folder : {QStringLiteral("suite"), QStringLiteral("schemas")}) {
            const QDir source(demoSourcePath(folder));
            // mkdir fails on an existing folder, so a test can make this copy only once.
            EXPECT_TRUE(QDir(copy.path()).mkdir(folder));
            for (const QString& name : source.entryList(QDir::Files))
                if (!QFile::copy(source.filePath(name), copy.filePath(folder + u'/' + name)))
                    ADD_FAILURE() << "cannot copy " << name.toStdString();
        }
        return copy.filePath(QStringLiteral("suite"));
    }

    static void replaceInFile(const QString& path, const QByteArray& before, const QByteArray& after) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Without this check a text no longer present in the suite would leave the file unchanged,
        // and the test would fail later for an unclear reason. Every occurrence is replaced. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(bytes.contains(before)) << path.toStdString();
        bytes.replace(before, after);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    RunningDemo demo;
    QTemporaryDir copy;
};

TEST_F(DemoSuiteTest, EveryCasePasses) {
    const auto results = run(demoSourcePath(QStringLiteral("suite")));
    const QStringList expected = {
        QStringLiteral("CustomerQuery"), QStringLiteral("CustomerQueryWindows1250"),
        QStringLiteral("Echo"),          QStringLiteral("FaultNotXml"),
        QStringLiteral("OrderStatus"),   QStringLiteral("Shipment"),
    };
    QStringList names;
    for (const auto& [name, result] : results) {
        names << name;
        EXPECT_EQ(result.verdict, suite::Verdict::Pass)
            << name.toStdString() << ": " << result.error.toStdString()
            << result.failedChecks.join(u'\n').toStdString()
            << (result.differences.empty() ? std::string() : result.differences.front().path.toStdString());
    }
    // The map yields names in sorted order, so the expected list must be sorted too. Comparing the
    // whole list also reveals a missing or an additional case.
    EXPECT_EQ(names, expected);
    // The fault case's call reached the service and was refused there.
    EXPECT_EQ(demo.waitForLog(6).filter(QStringLiteral("fault: ")).size(), 1);
}

TEST_F(DemoSuiteTest, ChangedAnswerAndExpectationFail) {
    const QString folder = copyOfSuite();
    replaceInFile(folder + QStringLiteral("/Shipment.expected.xml"), "<Value>12.5</Value>",
                  "<Value>12.6</Value>");
    replaceInFile(folder + QStringLiteral("/Echo.checks"), "To=QEV Dazive", "To=Someone else");
    const auto results = run(folder);

    const suite::CaseResult& shipment = results.at(QStringLiteral("Shipment"));
    EXPECT_EQ(shipment.verdict, suite::Verdict::Fail) << shipment.error.toStdString();
    // Asserted rather than expected because front() on an empty list is undefined.
    ASSERT_EQ(shipment.differenceCount, 1);
    EXPECT_EQ(shipment.differences.front().path, QStringLiteral("/Response/ShipmentResponse/Field[3]/Value"));
    EXPECT_TRUE(shipment.failedChecks.isEmpty()) << shipment.failedChecks.join(u'\n').toStdString();

    const suite::CaseResult& echo = results.at(QStringLiteral("Echo"));
    EXPECT_EQ(echo.verdict, suite::Verdict::Fail);
    // The answer itself still matches; only the edited check fails.
    EXPECT_EQ(echo.differenceCount, 0);
    ASSERT_EQ(echo.failedChecks.size(), 1);
    EXPECT_TRUE(echo.failedChecks.front().contains(QStringLiteral("Someone else")))
        << echo.failedChecks.front().toStdString();

    // An untouched case still passes, so the failures come from the two edits and not from the
    // copying.
    EXPECT_EQ(results.at(QStringLiteral("CustomerQuery")).verdict, suite::Verdict::Pass);
}

} // namespace
} // namespace qev::test
