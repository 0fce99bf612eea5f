// The Debian package made by cpack from this build: its name and version, the run-time dependencies
// that dpkg-shlibdeps worked out, what it holds, lintian's verdict, and the client unpacked from it
// reaching the demo service.
#include "DemoServer.h"
#include "InstalledPrefix.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev::test;

namespace {

const QString kVersion = QStringLiteral(QEV_PROJECT_VERSION);

// Passes on this process's own environment, so the packaging tools are found on its PATH.
ProgramRun run(const QStringList& command, const QString& folder = {}) {
    return runProgram(command, QProcessEnvironment::systemEnvironment(), folder);
}

} // namespace

TEST(Package, IsBuiltCheckedByLintianAndItsClientReachesTheDemoService) {
    // The package is written here and not into the build tree, and goes away with the folder at
    // the end of the test.
    QTemporaryDir out;
    const ProgramRun built =
        run({QStringLiteral("cpack"), QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QStringLiteral(QEV_BUILD_TREE "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()},
            QStringLiteral(QEV_BUILD_TREE));
    // All that follows reads the package, so the test stops here with cpack's output if there is
    // none.
    ASSERT_EQ(built.exitCode, 0) << built.out.toStdString() << built.err.toStdString();
    // The architecture is part of the expected name, so the test holds only for a build on amd64.
    const QString deb = out.filePath(QStringLiteral("qevtester_%1_amd64.deb").arg(kVersion));
    ASSERT_TRUE(QFile::exists(deb)) << QDir(out.path()).entryList().join(u' ').toStdString();

    // Asked for a single field, dpkg-deb prints the value without the field's name; only the
    // newline has to go.
    const auto field = [&](const char* name) {
        return QString::fromUtf8(
                   run({QStringLiteral("dpkg-deb"), QStringLiteral("-f"), deb, QLatin1String(name)}).out)
            .trimmed();
    };
    EXPECT_EQ(field("Package"), QStringLiteral("qevtester"));
    EXPECT_EQ(field("Version"), kVersion);
    EXPECT_EQ(field("Architecture"), QStringLiteral("amd64"));
    // Worked out from what the programs and the browser engine library link, beside the parts of Qt
    // loaded at run time.
    const QString depends = field("Depends");
    // A name must begin the list or follow a comma, and end at a space, a comma or the end of the
    // list: "libxml2 (>= 2.9)" counts, "libxml2-dev" does not. Escaping makes the dot in
    // "libxslt1.1" a plain dot.
    for (const char* package :
         {"libqt6widgets6", "libqt6webenginewidgets6", "libxml2", "libxslt1.1", "libcurl4", "libssl3",
          "libfontconfig1", "libc6", "qt6-qpa-plugins", "libqt6webenginecore6-bin"})
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(QLatin1String(package))))
                .match(depends)
                .hasMatch())
            << package << " not in: " << depends.toStdString();

    // One line for each entry: mode, owner/group, size, time and, last, the path. Searching for
    // the path between a space and the newline matches it as a whole, and the owner check reads
    // the second column.
    const QString contents =
        QString::fromUtf8(run({QStringLiteral("dpkg-deb"), QStringLiteral("-c"), deb}).out);
    for (const char* file :
         {"./usr/bin/qevtester", "./usr/bin/qevdemo", "./usr/lib/qevtester/libqevbrowser.so",
          "./usr/share/man/man1/qevtester.1.gz", "./usr/share/qevtester/qevportal.xslt",
          "./usr/share/qevtester/requests/CustomerQuery.xml", "./usr/share/qevtester/schemas/DemoRequest.xsd",
          "./usr/share/applications/org.qevtester.qevtester.desktop"})
        EXPECT_TRUE(contents.contains(QStringLiteral(" %1\n").arg(QLatin1String(file)))) << file;
    // Everything belongs to root.
    EXPECT_FALSE(contents.contains(
        QRegularExpression(QStringLiteral("^\\S+ (?!root/root)"), QRegularExpression::MultilineOption)));

    // Warnings are let through, errors are not. The output is searched as well, with two checks
    // because an error on the very first line has no newline before it.
    const ProgramRun lintian =
        run({QStringLiteral("lintian"), QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    EXPECT_FALSE(lintian.out.contains("\nE: ") || lintian.out.startsWith("E: ")) << lintian.out.toStdString();

    // Only unpacks the files, which needs no root and leaves the system's package database alone.
    QTemporaryDir root;
    ASSERT_EQ(run({QStringLiteral("dpkg-deb"), QStringLiteral("-x"), deb, root.path()}).exitCode, 0);
    RunningDemo demo;
    // The program runs from usr/bin below a temporary folder, so nothing may depend on its being
    // installed under /usr. The address is given with "--to".
    const ProgramRun sent =
        run({root.filePath(QStringLiteral("usr/bin/qevtester")), QStringLiteral("--send"),
             root.filePath(QStringLiteral("usr/share/qevtester/requests/CustomerQuery.xml")),
             QStringLiteral("--to"), QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port())},
            root.path());
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_NE(sent.out.indexOf("<RequestType>CustomerQuery</RequestType>"), -1) << sent.out.toStdString();
    // One call sent must appear as exactly one in the service's log.
    EXPECT_EQ(demo.waitForLog(1).size(), 1);
}
