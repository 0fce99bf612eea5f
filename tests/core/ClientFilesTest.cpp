// Where the client's files lie in each layout: beside the executable in a folder it can write, in the
// user's XDG folders when installed, with the stylesheet looked for in three places.
#include "platform/core/ClientFiles.h"
#include "platform/core/ExecutableFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

using namespace qev;

namespace {

struct LayoutCase {
    const char* name;
    const char* executable;                 // below the test's folder T
    std::vector<const char*> files;         // made below T first
    std::map<const char*, const char*> xdg; // variables set, "T/" replaced
    // Expected, "T/" replaced; the home is T/home.
    const char* config;
    const char* cache;
    const char* stylesheet;
    const char* documents;
    const char* library;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Sets the variables for the life of the object and puts back what was there.
class Environment {
public:
    void set(const char* name, const QByteArray& value) {
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value);
    }
    void unset(const char* name) {
        set(name, {});
        qunsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    std::map<const char*, std::optional<QByteArray>> saved_;
};

class ClientFilesLayout : public testing::TestWithParam<LayoutCase> {
protected:
    QString at(const char* path) const {
        return path == nullptr ? QString()
                               : QString::fromUtf8(path).replace(QStringLiteral("T/"), dir.path() + u'/');
    }
    QTemporaryDir dir;
    Environment env;
};

} // namespace

TEST_P(ClientFilesLayout, PutsEachFileInItsFolder) {
    const LayoutCase& c = GetParam();
    env.set("HOME", at("T/home").toUtf8());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.unset(name);
    for (const auto& [name, value] : c.xdg)
        env.set(name, at(value).toUtf8());
    QDir().mkpath(at("T/home"));
    for (const char* file : c.files) {
        QDir().mkpath(QFileInfo(at(file)).path());
        if (!QString::fromUtf8(file).endsWith(u'/'))
            test::writeFile(at(file), "x");
    }
    overrideExecutablePath(at(c.executable));

    EXPECT_EQ(configFolder(), at(c.config));
    EXPECT_EQ(cacheFolder(), at(c.cache));
    EXPECT_EQ(defaultStylesheetPath(), at(c.stylesheet));
    EXPECT_EQ(documentsFolder(), at(c.documents));
    EXPECT_EQ(installedLibraryFolder(), at(c.library));
    // The user's folders are made, readable by the user only.
    for (const QString& folder : {configFolder(), cacheFolder()}) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        if (usesUserFolders()) {
            EXPECT_EQ(QFileInfo(folder).permissions() & 0x7077,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    overrideExecutablePath({});
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ClientFilesLayout,
    testing::Values(
        LayoutCase{"BuildFolder",
                   "T/build/qevtester",
                   {"T/build/qevportal.xslt"},
                   {},
                   "T/build/",
                   "T/build/",
                   "T/build/qevportal.xslt",
                   "T/build/",
                   nullptr},
        // As ever: the stylesheet is named beside the executable even when it is missing there.
        LayoutCase{"CopiedFolderWithoutStylesheet",
                   "T/copy/qevtester",
                   {"T/copy/", "T/home/.local/share/qevtester/qevportal.xslt"},
                   {},
                   "T/copy/",
                   "T/copy/",
                   "T/copy/qevportal.xslt",
                   "T/copy/",
                   nullptr},
        LayoutCase{"Installed",
                   "T/usr/bin/qevtester",
                   {"T/usr/share/qevtester/qevportal.xslt", "T/usr/lib/qevtester/libqevbrowser.so"},
                   {},
                   "T/home/.config/qevtester/",
                   "T/home/.cache/qevtester/",
                   "T/usr/share/qevtester/qevportal.xslt",
                   "T/usr/share/qevtester/",
                   "T/usr/lib/qevtester/"},
        LayoutCase{"InstalledWithTheUsersStylesheet",
                   "T/usr/bin/qevtester",
                   {"T/usr/share/qevtester/qevportal.xslt", "T/home/.local/share/qevtester/qevportal.xslt"},
                   {},
                   "T/home/.config/qevtester/",
                   "T/home/.cache/qevtester/",
                   "T/home/.local/share/qevtester/qevportal.xslt",
                   "T/usr/share/qevtester/",
                   nullptr},
        LayoutCase{"InstalledWithAStylesheetBesideTheExecutable",
                   "T/usr/bin/qevtester",
                   {"T/usr/bin/qevportal.xslt", "T/usr/share/qevtester/qevportal.xslt",
                    "T/home/.local/share/qevtester/qevportal.xslt"},
                   {},
                   "T/home/.config/qevtester/",
                   "T/home/.cache/qevtester/",
                   "T/usr/bin/qevportal.xslt",
                   "T/usr/share/qevtester/",
                   nullptr},
        LayoutCase{"InstalledWithXdgVariables",
                   "T/usr/bin/qevtester",
                   {"T/usr/share/qevtester/qevportal.xslt", "T/data/qevtester/qevportal.xslt"},
                   {{"XDG_CONFIG_HOME", "T/cfg"}, {"XDG_CACHE_HOME", "T/cch/"}, {"XDG_DATA_HOME", "T/data"}},
                   "T/cfg/qevtester/",
                   "T/cch/qevtester/",
                   "T/data/qevtester/qevportal.xslt",
                   "T/usr/share/qevtester/",
                   nullptr},
        // Relative paths in the variables are ignored, as the XDG rules ask.
        LayoutCase{"InstalledWithRelativeXdgVariables",
                   "T/usr/bin/qevtester",
                   {"T/usr/share/qevtester/qevportal.xslt"},
                   {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_CACHE_HOME", "./cch"}},
                   "T/home/.config/qevtester/",
                   "T/home/.cache/qevtester/",
                   "T/usr/share/qevtester/qevportal.xslt",
                   "T/usr/share/qevtester/",
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that is not there keeps its files beside the executable: writing there fails with the
// message it always gave.
TEST(ClientFiles, AMissingFolderStaysTheExecutablesFolder) {
    overrideExecutablePath(QStringLiteral("/no/such/folder/qevtester"));
    EXPECT_FALSE(usesUserFolders());
    EXPECT_EQ(configFolder(), QStringLiteral("/no/such/folder/"));
    EXPECT_EQ(cacheFolder(), QStringLiteral("/no/such/folder/"));
    overrideExecutablePath({});
}
