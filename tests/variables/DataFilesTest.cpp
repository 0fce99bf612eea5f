// Environment files and CSV data files, read from files written by the test, broken ones included.
#include "variables/CsvReader.h"
#include "variables/EnvironmentFile.h"
#include "variables/VariableError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev::variables;

namespace {

// Feeds environment files and CSV files to their readers and checks both the values that come out
// and the wording of the refusals. Each test writes its bytes into a temporary folder of its own
// through writeFile() and hands the path to EnvironmentFile, findEnvironmentFile() or CsvReader.
// The tables of broken content spell messages with a short file name, which is replaced by the
// real path before comparing, since the folder differs from run to run. CSV rows are pulled one at
// a time until next() returns false.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    // The file is closed when this object goes out of scope, so its bytes are written out before
    // the caller opens the returned path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(EnvironmentFile, KeepsEveryKeyAndMarksSecrets) {
    QTemporaryDir dir;
    // Must be set before read(): the placeholder is resolved while reading. It is unset again
    // before the checks, so "from-ci" can only be a value the entry kept.
    qputenv("QEV_TEST_CI_TOKEN", "from-ci");
    const QString path = writeFile(dir, "staging.env",
                                   "\xEF\xBB\xBF# the staging service\r\n"
                                   "address = https://staging.example/soap\r\n"
                                   "\n"
                                   "  customer =  C-1 2  \n"
                                   "spaced = \"  kept  \"\n"
                                   "secret password = p=ss#word\n"
                                   "secret token = ${env:QEV_TEST_CI_TOKEN}\n"
                                   "wss-user = anna\n"
                                   "certificate = certs/client.pem\n"
                                   "empty =\n");
    const EnvironmentFile environment = EnvironmentFile::read(path);
    qunsetenv("QEV_TEST_CI_TOKEN");
    EXPECT_EQ(environment.name(), "staging");
    EXPECT_EQ(environment.address(), "https://staging.example/soap");
    struct Expected {
        const char* key;
        const char* value;
        bool secret;
        int line;
    };
    // Lines count from 1 and include comments and blanks, so address is on 2 and customer, after
    // the blank, on 4. A value is trimmed outside but not inside, quotes keep outer spaces, and
    // the first "=" splits: "p=ss#word" stays whole, its "#" starting no comment.
    const Expected expected[] = {
        {"address", "https://staging.example/soap", false, 2},
        {"customer", "C-1 2", false, 4},
        {"spaced", "  kept  ", false, 5},
        {"password", "p=ss#word", true, 6},
        {"token", "from-ci", true, 7},
        {"wss-user", "anna", false, 8},
        {"certificate", "certs/client.pem", false, 9},
        {"empty", "", false, 10},
    };
    // Fatal on a mismatch, because the loop below indexes entries() by the length of the expected
    // table.
    ASSERT_EQ(environment.entries().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].key);
        const EnvironmentEntry& entry = environment.entries()[i];
        EXPECT_EQ(entry.key, expected[i].key);
        EXPECT_EQ(entry.value, expected[i].value);
        EXPECT_EQ(entry.secret, expected[i].secret);
        EXPECT_EQ(entry.line, expected[i].line);
    }
    const auto layer = environment.toLayer();
    // The layer is labelled with the whole file name, while name() above drops the extension.
    EXPECT_EQ(layer->label(), "staging.env");
    EXPECT_TRUE(layer->find("token")->secret);
    EXPECT_EQ(layer->names().size(), 8);
}

TEST(EnvironmentFile, BrokenFilesNameFileAndLine) {
    QTemporaryDir dir;
    // Makes the undefined case hold whatever environment the tests are started in.
    qunsetenv("QEV_TEST_NEVER_SET");
    const std::pair<const char*, const char*> cases[] = {
        {"a = 1\njust words\n", "b.env, line 2: expected \"name = value\" or \"secret name = value\""},
        {"a b = 1\n",
         "b.env, line 1: \"a b\" is not a name (a name holds letters, digits, '_', '-' and '.')"},
        {"= 1\n", "b.env, line 1: \"\" is not a name (a name holds letters, digits, '_', '-' and '.')"},
        {"a = 1\n# c\nsecret a = 2\n", "b.env, line 3: a is set twice (first on line 1)"},
        {"\n\nx = ${env:QEV_TEST_NEVER_SET}\n",
         "Undefined placeholder ${env:QEV_TEST_NEVER_SET} at b.env, line 3: the environment variable "
         "QEV_TEST_NEVER_SET is not set"},
        {"x = ${other}\n", "Undefined placeholder ${other} at b.env, line 1"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content);
        // The same path is rewritten in each round; opening with WriteOnly truncates, so nothing
        // of a longer earlier case stays behind.
        const QString path = writeFile(dir, "b.env", content);
        try {
            EnvironmentFile::read(path);
            // Reached when read() returns without throwing. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const VariableError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message).replace("b.env", path));
        }
    }
    EXPECT_THROW(EnvironmentFile::read(dir.filePath("missing.env")), VariableError);
}

TEST(EnvironmentFile, FoundByNameInTheFoldersOrAsAFile) {
    QTemporaryDir dir;
    // QFile creates no folders, so the path has to exist before writeFile() is called.
    QDir(dir.path()).mkpath("suite/environments");
    const QString inSuite = writeFile(dir, "suite/environments/demo.env", "a = 1\n");
    const QString loose = writeFile(dir, "loose.env", "a = 2\n");
    // "elsewhere" is never created and stands first, so finding demo shows that a folder without
    // the file is passed over.
    const QStringList folders{dir.filePath("elsewhere"), dir.filePath("suite/environments")};
    EXPECT_EQ(findEnvironmentFile("demo", folders), inSuite);
    // A path to an existing file is taken as it stands, although its folder is not among those
    // searched.
    EXPECT_EQ(findEnvironmentFile(loose, folders), loose);
    try {
        findEnvironmentFile("nope", folders);
        ADD_FAILURE() << "found";
    } catch (const VariableError& e) {
        // The message lists each path tried, in the order of the folders, with ".env" added to the
        // name.
        EXPECT_EQ(e.message(), "No environment nope: neither a file of that name nor " +
                                   dir.filePath("elsewhere/nope.env") + ", " +
                                   dir.filePath("suite/environments/nope.env"));
    }
}

// Reads to the end and returns the rows; a VariableError thrown by next() on the way passes
// through to the caller.
QList<QStringList> readAll(CsvReader& reader) {
    QList<QStringList> rows;
    QStringList row;
    while (reader.next(row))
        rows.append(row);
    return rows;
}

TEST(CsvReader, ReadsTheFormsOfTheFormat) {
    QTemporaryDir dir;
    struct Case {
        const char* content;
        QStringList columns;
        QList<QStringList> rows;
        QList<int> lines;
    };
    const Case cases[] = {
        {"name,id\na,1\nb,2\n", {"name", "id"}, {{"a", "1"}, {"b", "2"}}, {2, 3}},
        {"name,id\r\na,1\r\nb,2", {"name", "id"}, {{"a", "1"}, {"b", "2"}}, {2, 3}},
        {"\xEF\xBB\xBFid,note\n1,\"say \"\"hi\"\", then\"\n",
         {"id", "note"},
         {{"1", "say \"hi\", then"}},
         {2}},
        {"id,note\n1,\"two\r\nlines\"\n2,x\n", {"id", "note"}, {{"1", "two\r\nlines"}, {"2", "x"}}, {2, 4}},
        {"id,note\n1,\n,\n\n\n3,\"\"\n", {"id", "note"}, {{"1", ""}, {"", ""}, {"3", ""}}, {2, 3, 6}},
        {"id,text\n1,čšž €\n", {"id", "text"}, {{"1", "čšž €"}}, {2}},
        {"id\n", {"id"}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        CsvReader reader(writeFile(dir, "d.csv", c.content));
        // Asked before the first next(): the header is available without reading a row.
        EXPECT_EQ(reader.columns(), c.columns);
        QStringList row;
        QList<QStringList> rows;
        QList<int> lines;
        while (reader.next(row)) {
            rows.append(row);
            lines.append(reader.rowLine());
            EXPECT_EQ(reader.rowNumber(), rows.size());
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(CsvReader, BrokenFilesNameFileAndLine) {
    QTemporaryDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"a,b\n1,2\n3\n", "d.csv, line 3: the row has 1 fields, the header 2"},
        {"a,b\n1,2,3\n", "d.csv, line 2: the row has 3 fields, the header 2"},
        {"a,b\n1,\"2\n\n3\n", "d.csv, line 2: a quoted field is not closed"},
        {"a,b\n1,\"2\"x\n", "d.csv, line 2: a quote inside a quoted field must be doubled"},
        {"a,b\n1,2\"\n", "d.csv, line 2: a quote in a field that does not begin with one"},
        {"a,,b\n", "d.csv, line 1: column 2 of the header has no name"},
        {"a,b,a\n", "d.csv, line 1: the column a is named twice"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(content);
        const QString path = writeFile(dir, "d.csv", content);
        try {
            // Construction stands inside the try as well, so a fault in the header and one in a
            // later row are caught alike.
            CsvReader reader(path);
            readAll(reader);
            ADD_FAILURE() << "read";
        } catch (const VariableError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message).replace("d.csv", path));
        }
    }
    EXPECT_THROW(CsvReader(dir.filePath("missing.csv")), VariableError);
}

TEST(CsvReader, FieldsAcrossTheReadersChunks) {
    // Quoted fields, doubled quotes and CRLF falling on every boundary of the reader's chunks.
    QTemporaryDir dir;
    QByteArray content = "id,text\r\n";
    QList<QStringList> expected;
    // Runs until the content reaches 300 KiB.
    for (int i = 0; content.size() < 300 * 1024; ++i) {
        // The run of x grows from 0 to 96 and starts over, so row lengths vary and the quotes and
        // line breaks keep shifting against any fixed chunk size. For i = 2 the raw field is
        // xx""q, a CRLF and 2.
        const QByteArray text = QByteArray(i % 97, 'x') + "\"\"q\r\n" + QByteArray::number(i);
        content += QByteArray::number(i) + ",\"" + text + "\"\r\n";
        // Works on a copy because replace() changes the array in place, and expects the doubled
        // quote back as a single one.
        expected.append({QString::number(i), QString::fromUtf8(QByteArray(text).replace("\"\"", "\""))});
    }
    CsvReader reader(writeFile(dir, "d.csv", content));
    EXPECT_EQ(readAll(reader), expected);
}

} // namespace
