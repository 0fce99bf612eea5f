// cmake --install into a temporary prefix: every file where a Linux desktop expects it, passed by the
// desktop's own validators, one version throughout, and the manual page and bash completion in step
// with the options of --help.
#include "DemoServer.h"
#include "InstalledPrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qev::test;

namespace {

// The version the build was configured with, which the programs, pages and package data have to
// repeat.
const QString kVersion = QStringLiteral(QEV_PROJECT_VERSION);
// These paths are relative to the prefix, so they serve both in the list of installed files and as
// arguments of InstalledPrefix::path.
const QString kEntry = QStringLiteral("share/applications/org.qevtester.qevtester.desktop");
const QString kMetainfo = QStringLiteral("share/metainfo/org.qevtester.qevtester.metainfo.xml");
const QString kManual = QStringLiteral("share/man/man1/qevtester.1.gz");
const QString kDemoManual = QStringLiteral("share/man/man1/qevdemo.1.gz");

// Fixes what the tools print whatever the terminal and locale of the tester: UTF-8 text, and pages
// 80 columns wide, since the tests below read the layout of the page.
QProcessEnvironment manEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    return env;
}

// The page as man shows it in a terminal.
QString shownPage(const QString& page) {
    // With -l the argument is a file to show, not a name to look up in the manual path. The output
    // goes to a pipe, so man starts no pager and leaves out the bold and underline sequences.
    const ProgramRun run = runProgram({QStringLiteral("man"), QStringLiteral("-l"), page}, manEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out);
}

// Every option --help names (a word that starts with one or two hyphens).
QStringList helpOptions(const InstalledPrefix& prefix) {
    const ProgramRun run =
        runProgram({prefix.path(QStringLiteral("bin/qevtester")), QStringLiteral("--help")},
                   QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exitCode, 0);
    QStringList options;
    // The lookbehind refuses a hyphen inside a word or after another hyphen: "run-time" gives
    // nothing, and "--send" is found once as a whole, not again as "-send". A letter must follow
    // the hyphens, so a lone "--" is no option.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    for (const auto& match : option.globalMatch(QString::fromUtf8(run.out)))
        options << match.captured();
    // An option named again in the text of the help counts once, and the sorted order is what the
    // completion test compares with.
    options.removeDuplicates();
    options.sort();
    return options;
}

} // namespace

TEST(InstalledTree, HoldsEveryFileInItsPlace) {
    const InstalledPrefix prefix;
    // The list is complete: a file that the install rules add has to be added here too, or the
    // comparison fails.
    QStringList expected{
        QStringLiteral("bin/qevdemo"),
        QStringLiteral("bin/qevtester"),
        QStringLiteral("lib/qevtester/libqevbrowser.so"),
        kEntry,
        QStringLiteral("share/bash-completion/completions/qevtester"),
        QStringLiteral("share/doc/qevtester/changelog.gz"),
        QStringLiteral("share/doc/qevtester/copyright"),
        QStringLiteral("share/icons/hicolor/128x128/apps/qevtester.png"),
        QStringLiteral("share/icons/hicolor/256x256/apps/qevtester.png"),
        QStringLiteral("share/icons/hicolor/48x48/apps/qevtester.png"),
        QStringLiteral("share/icons/hicolor/scalable/apps/qevtester.svg"),
        kDemoManual,
        kManual,
        kMetainfo,
        QStringLiteral("share/qevtester/make-demo-certificates.sh"),
        QStringLiteral("share/qevtester/qevportal.xslt"),
    };
    // Every sample request and schema of the demo.
    for (const QString& folder : {QStringLiteral("requests"), QStringLiteral("schemas")})
        for (const QString& name : QDir(demoSourcePath(folder)).entryList(QDir::Files))
            expected << QStringLiteral("share/qevtester/%1/%2").arg(folder, name);
    // The demo's names were appended at the end, while InstalledPrefix::files sorts by the whole
    // path; both need the same order.
    expected.sort();
    EXPECT_EQ(prefix.files(), expected);

    for (const char* program : {"bin/qevtester", "bin/qevdemo", "share/qevtester/make-demo-certificates.sh"})
        EXPECT_TRUE(QFileInfo(prefix.path(QLatin1String(program))).isExecutable()) << program;
    // One argument fills both places of %1, so 48 leads to the folder 48x48. The picture must
    // really have the size its folder promises; one that cannot be read gives a null image and
    // fails both checks.
    for (const int size : {48, 128, 256}) {
        const QImage icon(
            prefix.path(QStringLiteral("share/icons/hicolor/%1x%1/apps/qevtester.png").arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

// One run of a tool. The first word of the command also selects the text expected from it, and the
// name becomes the end of the test's name, so it must be unique and made of letters and digits.
struct ValidatorCase {
    const char* name;
    QStringList command;        // the installed file's relative path last
    bool printsTheFile = false; // its standard output is the file itself, its remarks go to standard error
};

// GoogleTest finds this by the type's namespace, so it has to stay beside the struct; otherwise a
// case would be shown as raw bytes.
void PrintTo(const ValidatorCase& c, std::ostream* os) {
    *os << c.name;
}

class DesktopValidators : public testing::TestWithParam<ValidatorCase> {};

// Each tool passes its file with nothing to say, not even a hint; the success line of appstreamcli
// is all it prints.
TEST_P(DesktopValidators, PassTheInstalledFileWithoutRemarks) {
    const InstalledPrefix prefix;
    QStringList command = GetParam().command;
    // The table is built before there is a prefix, so the relative path is made absolute only
    // here, in a copy because the parameter is const.
    command.last() = prefix.path(command.last());
    const ProgramRun run = runProgram(command, manEnvironment());
    EXPECT_EQ(run.exitCode, 0);
    // For the manual pages the formatted page fills standard output, so only standard error is
    // judged; for the other tools a remark on either stream counts.
    const QString said = QString::fromUtf8(GetParam().printsTheFile ? run.err : run.out + run.err).trimmed();
    if (command.first() == QLatin1String("appstreamcli"))
        EXPECT_EQ(said, QStringLiteral("✔ Validation was successful."));
    else
        EXPECT_EQ(said, QString());
}

// The path of the file must stay last in each command, as the test replaces the last word.
// "--no-net" keeps appstreamcli from looking up addresses, so the result does not depend on a
// connection, and "bash -n" reads the completion without running it, which finds errors of syntax
// only.
INSTANTIATE_TEST_SUITE_P(
    Tools, DesktopValidators,
    testing::Values(ValidatorCase{"DesktopEntry", {QStringLiteral("desktop-file-validate"), kEntry}},
                    ValidatorCase{"AppStream",
                                  {QStringLiteral("appstreamcli"), QStringLiteral("validate"),
                                   QStringLiteral("--no-net"), QStringLiteral("--pedantic"), kMetainfo}},
                    // As lintian checks a page: every warning of groff shown.
                    ValidatorCase{"ManualPage",
                                  {QStringLiteral("man"), QStringLiteral("--warnings"), QStringLiteral("-E"),
                                   QStringLiteral("UTF-8"), QStringLiteral("-l"), QStringLiteral("-Tutf8"),
                                   QStringLiteral("-Z"), kManual},
                                  true},
                    ValidatorCase{"DemoManualPage",
                                  {QStringLiteral("man"), QStringLiteral("--warnings"), QStringLiteral("-E"),
                                   QStringLiteral("UTF-8"), QStringLiteral("-l"), QStringLiteral("-Tutf8"),
                                   QStringLiteral("-Z"), kDemoManual},
                                  true},
                    ValidatorCase{"BashCompletion",
                                  {QStringLiteral("bash"), QStringLiteral("-n"),
                                   QStringLiteral("share/bash-completion/completions/qevtester")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledTree, ShowsOneVersionEverywhere) {
    const InstalledPrefix prefix;
    const ProgramRun version =
        runProgram({prefix.path(QStringLiteral("bin/qevtester")), QStringLiteral("--version")},
                   QProcessEnvironment::systemEnvironment());
    // Compared byte for byte, so the program may print nothing else on standard output, and
    // exactly one newline.
    EXPECT_EQ(version.out, (QStringLiteral("qevtester ") + kVersion + u'\n').toUtf8());

    // The closing quote is part of the text looked for, so version 1.2 is not found in an entry
    // for 1.2.1. The entry may stand anywhere among the releases.
    QFile metainfo(prefix.path(kMetainfo));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        metainfo.readAll().contains(QStringLiteral("<release version=\"%1\"").arg(kVersion).toUtf8()));

    // The version stands in the footer, the last line of the shown page. Without trimmed() the
    // newline at the end would make the last piece of the split empty. The space after the version
    // keeps 1.2 from matching 1.20, and the demo's page carries the name qevtester in its footer
    // as well.
    for (const QString& page : {kManual, kDemoManual}) {
        const QStringList lines = shownPage(prefix.path(page)).trimmed().split(u'\n');
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("qevtester ") + kVersion + u' '))
            << lines.last().toStdString();
    }

    // Looks at the start of the unpacked text, so the version has to be that of the topmost entry;
    // an older entry further down does not count.
    const ProgramRun changelog =
        runProgram({QStringLiteral("zcat"), prefix.path(QStringLiteral("share/doc/qevtester/changelog.gz"))},
                   QProcessEnvironment::systemEnvironment());
    EXPECT_TRUE(changelog.out.startsWith(QStringLiteral("qevtester (%1) ").arg(kVersion).toUtf8()));
}

TEST(ManualPage, DescribesEveryOptionOfHelp) {
    const InstalledPrefix prefix;
    const QStringList options = helpOptions(prefix);
    // Guards the loop below, which would pass without checking anything if the help were empty or
    // the pattern found no options.
    EXPECT_TRUE(options.contains(QStringLiteral("--send")) && options.size() > 10)
        << options.join(u' ').toStdString();
    const QString page = shownPage(prefix.path(kManual));
    // Takes what follows the OPTIONS heading and cuts it before EXIT STATUS. If the OPTIONS
    // heading is gone the section is empty, and each option is then reported as having no entry.
    const QString optionsSection =
        page.section(QStringLiteral("\nOPTIONS\n"), 1).section(QStringLiteral("\nEXIT STATUS\n"), 0, 0);
    for (const QString& option : options) {
        // An entry starts after exactly seven spaces, the indentation man gives it, with a short
        // form allowed before the long one, as in "       -x, --name". A mention in the more
        // deeply indented description does not count, and \b keeps "--out" from being satisfied by
        // "--output".
        const QRegularExpression entry(
            QStringLiteral("^ {7}(-\\w, )?%1\\b").arg(QRegularExpression::escape(option)),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(entry.match(optionsSection).hasMatch()) << "no entry for " << option.toStdString();
    }
}

// The words leave out the program's name, which the test puts in front. The offered words must be
// listed in sorted order, because they are compared with the sorted replies as they stand.
struct CompletionCase {
    const char* name;
    QStringList words; // the command line, the word being completed last
    QStringList offered;
    bool optionsOfHelp = false; // offered: the options of --help that begin with the word
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class BashCompletion : public testing::TestWithParam<CompletionCase> {};

// The installed completion loaded by bash-completion, the installed client on the PATH; file names
// are completed in a folder of the test.
TEST_P(BashCompletion, OffersWhatFitsTheWord) {
    const InstalledPrefix prefix;
    QTemporaryDir folder;
    // Two files and a folder, so a case can tell completion of files from completion of folders
    // only: "--send" offers all three, "--out" just "answers".
    for (const char* name : {"a.xml", "b.xslt"})
        QFile(folder.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("answers"));

    const QStringList words = QStringList{QStringLiteral("qevtester")} + GetParam().words;
    QStringList quoted;
    // The quotes keep an empty word as an element of the array: "--send" and an empty word give
    // ('qevtester' '--send' ''), with the word being completed at index 2. A word of a case must
    // not hold a single quote itself.
    for (const QString& word : words)
        quoted << u'\'' + word + u'\'';
    // Sets the variables Bash would set when Tab is pressed at the end of the line, then calls the
    // completion function as Bash does, with the command, the current word and the one before it.
    // The library is loaded first because the completion uses it. The replies are printed one to a
    // line; with no reply printf still prints an empty line.
    const QString script =
        QStringLiteral(". /usr/share/bash-completion/bash_completion; . '%1'; COMP_WORDS=(%2); "
                       "COMP_CWORD=%3; COMP_LINE='%4'; COMP_POINT=${#COMP_LINE}; _qevtester qevtester "
                       "\"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(prefix.path(QStringLiteral("share/bash-completion/completions/qevtester")),
                 quoted.join(u' '))
            .arg(words.size() - 1)
            .arg(words.join(u' '));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The installed folder comes first, so the name qevtester finds this client and not another
    // one on the system.
    env.insert(QStringLiteral("PATH"),
               prefix.path(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    const ProgramRun run =
        runProgram({QStringLiteral("bash"), QStringLiteral("-c"), script}, env, folder.path());
    // Dropping empty parts turns the empty line printed for no reply into an empty list, as
    // NothingForAnAddress expects.
    QStringList offered = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    QStringList expected = GetParam().offered;
    if (GetParam().optionsOfHelp) {
        // Keeps the options that begin with the word: "--s" keeps "--send" but not "--part". For
        // these cases the list in the table is not used.
        expected =
            helpOptions(prefix).filter(QRegularExpression(u'^' + QRegularExpression::escape(words.last())));
        // Without this, an empty help and a completion that offers nothing would agree.
        EXPECT_GE(expected.size(), 1);
    }
    EXPECT_EQ(offered, expected) << run.err.toStdString();
}

// The second document of "--compare" is completed although the word before it is a file name and
// no option. For "--part" the word "re" has to bring all three parts listed, and after "--to" not
// even file names may be offered.
INSTANTIATE_TEST_SUITE_P(
    Words, BashCompletion,
    testing::Values(
        CompletionCase{"OptionsFromHelp", {QStringLiteral("--s")}, {}, true},
        CompletionCase{"AfterOtherOptions",
                       {QStringLiteral("--send"), QStringLiteral("a.xml"), QStringLiteral("--pa")},
                       {},
                       true},
        CompletionCase{"FilesForSend",
                       {QStringLiteral("--send"), QString()},
                       {QStringLiteral("a.xml"), QStringLiteral("answers"), QStringLiteral("b.xslt")}},
        CompletionCase{"BothDocumentsOfCompare",
                       {QStringLiteral("--compare"), QStringLiteral("a.xml"), QStringLiteral("b")},
                       {QStringLiteral("b.xslt")}},
        CompletionCase{"FoldersForOut", {QStringLiteral("--out"), QString()}, {QStringLiteral("answers")}},
        CompletionCase{
            "PartsOfACall",
            {QStringLiteral("--show"), QStringLiteral("7"), QStringLiteral("--part"), QStringLiteral("re")},
            {QStringLiteral("request"), QStringLiteral("request-envelope"),
             QStringLiteral("response-envelope")}},
        CompletionCase{"NothingForAnAddress", {QStringLiteral("--to"), QString()}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
