// Loading and binding OpenSSL at run time: the stage messages, the library start, the retry
// after a failed start, lookups and the small operations. Each case runs in a child process so
// that it starts with nothing loaded, as the first encrypted call of a run does.
#include "transport/ssl/OpenSslLibraries.h"
#include "ssl/ChildProcess.h"
#include "ssl/TextPrinter.h"
#include "support/RecordingPrompter.h"
#include "transport/ssl/NxSSLContext.h"
#include "transport/ssl/OpenSslErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

using namespace qev::transport;

// Checked at compile time: a failed load can be caught as a load error, as any OpenSSL error of
// this layer or as the program's general exception. Breaking the chain would silently bypass
// handlers for the base types.
static_assert(std::is_base_of_v<ENxOpenSSLLoadError, ENxOSSLCouldNotLoadSSLLibrary>);
static_assert(std::is_base_of_v<ENxOpenSSLError, ENxOpenSSLLoadError>);
static_assert(std::is_base_of_v<qev::Exception, ENxOpenSSLError>);

// The build supplies both folders as macros, which must expand to string literals for
// QStringLiteral to accept them.
const QString kSystemFolder = QStringLiteral(QEV_TEST_OPENSSL_DIR);
const QString kStubFolder = QStringLiteral(QEV_TEST_STUB_DIR);

// The order is the order in which the messages appear, and the position of a label is also its
// position in the bit strings below. Moving an entry means changing those strings as well.
const char* const kLabels[17] = {
    "@NxSslMethodV2 =",         "@NxSslMethodServerV2 =",     "@NxSslMethodClientV2 =",
    "@NxSslMethodServerV3 =",   "@NxSslMethodV23 =",          "@NxSslMethodServerV23 =",
    "@NxSslMethodClientV23 =",  "@NxSslCtxSetInfoCallback =", "@NxSslX509StoreCtxGetAppData =",
    "@NxSslSessionGetId =",     "@NxSslSessionGetIdCtx =",    "@NxSslCtxGetVersion =",
    "@NxSslCtxSetOptions =",    "@NxSslX509GetNotBefore =",   "@NxSslX509GetNotAfter =",
    "@NxSSLLoadClientCAFile =", "@NxSSLCtxSetClientCAList =",
};

// With today's OpenSSL: no SSLv2 / SSLv3 methods, everything else bound by its listed or its
// current name.
const char* const kSystemBits = "00001111111111111";

// The seventeen entry-point messages; bits says, label by label, which entry point is bound.
QStringList entryPointMessages(const char* bits) {
    QStringList out;
    // bits must hold at least 17 characters, since its length is not checked. "-1" stands for
    // bound and "0" for not bound: with kSystemBits, index 4 gives "@NxSslMethodV23 =-1" and index
    // 0 gives "@NxSslMethodV2 =0".
    for (int i = 0; i < 17; ++i)
        out << QString::fromLatin1(kLabels[i]) +
                   (bits[i] == '1' ? QStringLiteral("-1") : QStringLiteral("0"));
    return out;
}

// The handle follows the path with nothing in between. A library that did not load has handle 0,
// so its message ends in "libcrypto.so.30".
QString cryptoMessage(const QString& folder, std::int32_t handle) {
    return QStringLiteral("#003 - LoadSSLOpenHeaders ") + folder + QStringLiteral("/libcrypto.so.3") +
           QString::number(handle);
}

QString sslMessage(const QString& folder, std::int32_t handle) {
    return QStringLiteral("#004 - LoadSSLOpenHeaders ") + folder + QStringLiteral("/libssl.so.3") +
           QString::number(handle);
}

// The messages of one complete load attempt: four stage messages and 17 entry points, 21 in all.
// The line counts and indexes in the tests build on this number.
QStringList fullLoad(const QString& folder, std::int32_t crypto, std::int32_t ssl, const char* bits) {
    return QStringList{QStringLiteral("#002 - LoadSSLOpenHeaders"), cryptoMessage(folder, crypto),
                       sslMessage(folder, ssl), QStringLiteral("#5 - LoadSSLOpenHeaders")} +
           entryPointMessages(bits);
}

const QString kCouldNotLoad = QStringLiteral("ENxOSSLCouldNotLoadSSLLibrary: Could not load SSL library.");

// Creates one SSL context and notes the boxes it showed, then "created" or the failure.
void createContext(QStringList& out) {
    // The recorder has to exist before the context, because the boxes appear while the context is
    // being built. The context is gone again at the end of the try block; the use count reported
    // afterwards still includes it.
    qev::test::RecordingPrompter prompter;
    try {
        NxSSLContext context;
        prompter.messages << QStringLiteral("created");
    } catch (const ENxOSSLCouldNotLoadSSLLibrary& e) {
        // The type name is written in front so that the parent process, which receives only text,
        // can tell which exception it was. kCouldNotLoad has the same form.
        prompter.messages << QStringLiteral("ENxOSSLCouldNotLoadSSLLibrary: ") + e.message();
    }
    out << prompter.messages;
}

// Handles differ from run to run, so they travel as a line of text. The parent reads them back
// with handlesIn and builds its expected messages from them.
void noteHandles(QStringList& out) {
    out << QStringLiteral("handles %1 %2 count %3")
               .arg(cryptoLibraryHandle())
               .arg(sslLibraryHandle())
               .arg(sslLibraryUseCount());
}

// The scenario works on the child's copy of memory. Changes to variables or to the loaded
// libraries do not reach the test; the lines put into the list are what comes back.
QStringList isolated(const std::function<void(QStringList&)>& scenario) {
    return qev::test::runInChildProcess(scenario);
}

// Reads "handles C S count N" back.
struct Handles {
    std::int32_t crypto = 0;
    std::int32_t ssl = 0;
    int count = 0;
};

// "handles 5 6 count 1" splits into five parts, with the word "count" at index 3, so the use count
// is read from index 4. Any other shape gives -7, which is not a count that a test expects.
Handles handlesIn(const QString& line) {
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() != 5 || parts[0] != QLatin1String("handles"))
        return {-7, -7, -7};
    return {parts[1].toInt(), parts[2].toInt(), parts[4].toInt()};
}

// A folder holding links to some of the system's libraries.
class LibraryFolder {
public:
    // EXPECT is used because ASSERT contains a return with a value type that a constructor does
    // not allow.
    LibraryFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    void linkSystem(const char* fileName) const {
        // ASSERT leaves only this function, not the calling test. The test then goes on and fails
        // on its line count.
        ASSERT_TRUE(QFile::link(kSystemFolder + QLatin1Char('/') + QLatin1String(fileName),
                                dir_.filePath(QLatin1String(fileName))));
    }

private:
    QTemporaryDir dir_;
};

// Runs in the test process itself, which is fine because it only asks for paths and loads nothing.
TEST(OpenSslLibraries, BuiltInFolderIsTheConfiguredOne) {
    EXPECT_EQ(openSslFolder(), kSystemFolder);
    setOpenSslFolderForTests(QStringLiteral("/somewhere/else"));
    EXPECT_EQ(cryptoLibraryPath(), QStringLiteral("/somewhere/else/libcrypto.so.3"));
    EXPECT_EQ(sslLibraryPath(), QStringLiteral("/somewhere/else/libssl.so.3"));
    // An empty folder name brings the built-in one back. Without this step the later tests in the
    // same process would inherit the made-up folder.
    setOpenSslFolderForTests({});
    EXPECT_EQ(openSslFolder(), kSystemFolder);
}

TEST(OpenSslLibraries, FirstContextShowsTheTwentyOneMessagesAndTheSecondNone) {
    const QStringList lines = isolated([](QStringList& out) {
        createContext(out);
        noteHandles(out);
        createContext(out);
        noteHandles(out);
    });
    // 21 boxes, "created", the handles, then "created" and the handles again make 25 lines. The
    // first handles line is at index 22. ASSERT keeps the indexing below in range.
    ASSERT_EQ(lines.size(), 25) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles first = handlesIn(lines[22]);
    EXPECT_NE(first.crypto, 0);
    EXPECT_NE(first.ssl, 0);
    EXPECT_EQ(first.count, 1);
    // The second context adds no boxes, keeps both handles and raises the count from 1 to 2, so
    // the libraries are loaded once and merely counted afterwards.
    QStringList expected = fullLoad(kSystemFolder, first.crypto, first.ssl, kSystemBits);
    expected << QStringLiteral("created") << lines[22] << QStringLiteral("created")
             << QStringLiteral("handles %1 %2 count 2").arg(first.crypto).arg(first.ssl);
    EXPECT_EQ(lines, expected);
}

TEST(OpenSslLibraries, AQuietLoadShowsNothingAndTheFirstContextStillShowsEveryStage) {
    const QStringList lines = isolated([](QStringList& out) {
        {
            // The inner scope removes this recorder before createContext sets up its own. Any box
            // shown during the quiet load would add lines and break the count of 25.
            qev::test::RecordingPrompter prompter;
            out << QStringLiteral("quiet %1").arg(loadSslLibrariesQuietly());
            out << prompter.messages;
        }
        noteHandles(out);
        createContext(out);
        noteHandles(out);
    });
    ASSERT_EQ(lines.size(), 25) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles loaded = handlesIn(lines[1]);
    EXPECT_NE(loaded.crypto, 0);
    EXPECT_NE(loaded.ssl, 0);
    // A quiet load opens the libraries without counting as a use; the count becomes 1 with the
    // first context.
    EXPECT_EQ(loaded.count, 0);
    QStringList expected{QStringLiteral("quiet 1"), lines[1]};
    expected << fullLoad(kSystemFolder, loaded.crypto, loaded.ssl, kSystemBits) << QStringLiteral("created")
             << QStringLiteral("handles %1 %2 count 1").arg(loaded.crypto).arg(loaded.ssl);
    EXPECT_EQ(lines, expected);
}

TEST(OpenSslLibraries, BothLibrariesAbsentFailsAndTriesAgainNextTime) {
    LibraryFolder empty;
    const QString folder = empty.path();
    const QStringList lines = isolated([folder](QStringList& out) {
        setOpenSslFolderForTests(folder);
        createContext(out);
        noteHandles(out);
        createContext(out);
    });
    // One failed attempt gives 21 messages with handles and bits all 0, then the two failure
    // lines. The whole block is expected twice, so a failure is not remembered and the next
    // context starts from the beginning.
    QStringList once = fullLoad(folder, 0, 0, "00000000000000000");
    once << QStringLiteral("#9 - SSLOpen") << kCouldNotLoad;
    EXPECT_EQ(lines, once + QStringList{QStringLiteral("handles 0 0 count 0")} + once);
}

TEST(OpenSslLibraries, OnlyTheCryptoLibraryFailsThenLoadsTheSslLibraryOnRetry) {
    LibraryFolder folder;
    folder.linkSystem("libcrypto.so.3");
    const QString path = folder.path();
    const QStringList lines = isolated([path](QStringList& out) {
        setOpenSslFolderForTests(path);
        createContext(out);
        noteHandles(out);
        // The missing library is added between the two attempts, inside the child, so that the
        // same process sees the first attempt fail and the second succeed.
        QFile::link(kSystemFolder + QStringLiteral("/libssl.so.3"), path + QStringLiteral("/libssl.so.3"));
        createContext(out);
        noteHandles(out);
    });
    // The failed attempt takes 23 lines and its handles stand at index 23. The retry adds 21 boxes
    // and "created" at 24 to 45, and the last handles are at 46, which makes 47.
    ASSERT_EQ(lines.size(), 47) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles failed = handlesIn(lines[23]);
    EXPECT_NE(failed.crypto, 0);
    EXPECT_EQ(failed.ssl, 0);
    EXPECT_EQ(failed.count, 0);
    const Handles loaded = handlesIn(lines[46]);
    // The crypto library opened by the failed attempt is kept, so its handle is the same on the
    // retry.
    EXPECT_EQ(loaded.crypto, failed.crypto);
    EXPECT_NE(loaded.ssl, 0);
    EXPECT_EQ(loaded.count, 1);
    // Without the SSL library only the entry points whose current name lives in the crypto
    // library are bound.
    QStringList expected = fullLoad(path, failed.crypto, 0, "00000000100001100");
    expected << QStringLiteral("#9 - SSLOpen") << kCouldNotLoad << lines[23];
    expected << fullLoad(path, failed.crypto, loaded.ssl, kSystemBits) << QStringLiteral("created")
             << lines[46];
    EXPECT_EQ(lines, expected);
}

// Mirror image of the test before, with a different outcome: since the SSL library is already
// loaded, the retry shows only the first stage and the crypto stage, not the SSL stage or the
// entry points.
TEST(OpenSslLibraries, OnlyTheSslLibraryFailsAndTheRetryShowsOnlyTheCryptoStage) {
    LibraryFolder folder;
    folder.linkSystem("libssl.so.3");
    const QString path = folder.path();
    const QStringList lines = isolated([path](QStringList& out) {
        setOpenSslFolderForTests(path);
        createContext(out);
        noteHandles(out);
        QFile::link(kSystemFolder + QStringLiteral("/libcrypto.so.3"),
                    path + QStringLiteral("/libcrypto.so.3"));
        createContext(out);
        noteHandles(out);
        // The crypto library's entry points were bound when it arrived.
        out << QStringLiteral("verify text %1")
                   .arg(openSsl().X509_verify_cert_error_string ? QStringLiteral("bound")
                                                                : QStringLiteral("null"));
    });
    // 23 lines for the failure, its handles at index 23, two boxes and "created" at 24 to 26, the
    // handles at 27 and the bound check at 28.
    ASSERT_EQ(lines.size(), 29) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles failed = handlesIn(lines[23]);
    EXPECT_EQ(failed.crypto, 0);
    EXPECT_NE(failed.ssl, 0);
    const Handles loaded = handlesIn(lines[27]);
    EXPECT_NE(loaded.crypto, 0);
    EXPECT_EQ(loaded.ssl, failed.ssl);
    EXPECT_EQ(loaded.count, 1);
    // Exactly the ones of kSystemBits that the crypto library alone could not supply: positions 8,
    // 13 and 14 are 0 here and 1 in the test before.
    QStringList expected = fullLoad(path, 0, failed.ssl, "00001111011110011");
    expected << QStringLiteral("#9 - SSLOpen") << kCouldNotLoad << lines[23];
    expected << QStringLiteral("#002 - LoadSSLOpenHeaders") << cryptoMessage(path, loaded.crypto)
             << QStringLiteral("created") << lines[27] << QStringLiteral("verify text bound");
    EXPECT_EQ(lines, expected);
}

TEST(OpenSslLibraries, LibrariesWithoutAnyExpectedExportLoadButDoNotStart) {
    const QString folder = kStubFolder + QStringLiteral("/bare");
    const QStringList lines = isolated([folder](QStringList& out) {
        setOpenSslFolderForTests(folder);
        {
            qev::test::RecordingPrompter prompter;
            // Loading succeeds although not one entry point is bound: the result tells whether the
            // libraries were opened, not whether they are usable. The start that follows is what
            // fails.
            const bool loaded = LoadSSLLibraries();
            out << prompter.messages << (loaded ? QStringLiteral("loaded") : QStringLiteral("not loaded"));
        }
        noteHandles(out);
        createContext(out);
        // With the needed export missing, these two calls must do nothing and return. Reaching
        // "done" proves that neither jumped through a null pointer.
        out << QStringLiteral("app data %1").arg(setSslAppData(nullptr, &out));
        seedRandomFromScreen();
        out << QStringLiteral("done");
    });
    // 21 boxes, "loaded", the handles at index 22, four lines for the failed start, the
    // application data answer and "done" make 29.
    ASSERT_EQ(lines.size(), 29) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles handles = handlesIn(lines[22]);
    ASSERT_NE(handles.crypto, 0);
    ASSERT_NE(handles.ssl, 0);
    QStringList expected = fullLoad(folder, handles.crypto, handles.ssl, "00000000000000000");
    expected << QStringLiteral("loaded") << lines[22];
    // The start finds no SSL_library_init: the crypto stage again, then the failure.
    expected << QStringLiteral("#002 - LoadSSLOpenHeaders") << cryptoMessage(folder, handles.crypto)
             << QStringLiteral("#9 - SSLOpen") << kCouldNotLoad << QStringLiteral("app data 0")
             << QStringLiteral("done");
    EXPECT_EQ(lines, expected);
}

// The stubs accept a plain function without any context argument, so the target list has to be a
// global. While it is null, record drops the calls.
QStringList* recorded = nullptr;
void record(const char* call) {
    if (recorded)
        *recorded << QString::fromLatin1(call);
}

// Loads a stub library ahead of the loader (the loader then gets the same one) and installs the
// recorder in it.
void* prepareStub(const QString& file) {
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        using SetRecorder = void (*)(void (*)(const char*));
        // The recorder is optional: a library without this export is still opened and its handle
        // returned. The handle is null if opening failed.
        if (auto set = reinterpret_cast<SetRecorder>(::dlsym(handle, "qev_stub_set_recorder")))
            set(&record);
    }
    return handle;
}

TEST(OpenSslLibraries, OldLibrariesBindTheListedNamesAndStartInOrder) {
    const QString folder = kStubFolder + QStringLiteral("/legacy");
    const QStringList lines = isolated([folder](QStringList& out) {
        setOpenSslFolderForTests(folder);
        // The recorders must be in place before the context starts the libraries, or the first
        // calls would be missed.
        prepareStub(folder + QStringLiteral("/libcrypto.so.3"));
        void* ssl = prepareStub(folder + QStringLiteral("/libssl.so.3"));
        {
            // The stubs' calls go into the same list as the boxes, in the order they happen.
            qev::test::RecordingPrompter prompter;
            recorded = &prompter.messages;
            try {
                NxSSLContext context;
                prompter.messages << QStringLiteral("created");
            } catch (const ENxOpenSSLError& e) {
                prompter.messages << e.message();
            }
            // Cleared before the scope ends, because the pointer leads into the recorder that is
            // destroyed there. A later stub call would otherwise write into a dead list.
            recorded = nullptr;
            out << prompter.messages;
        }
        noteHandles(out);

        // Application data goes to slot 0 and comes back from it.
        int marker = 0;
        // There is no real connection here. The address of marker merely serves as an opaque
        // pointer to hand to the stub.
        auto* connection = reinterpret_cast<ossl::SSL*>(&marker);
        out << QStringLiteral("set %1").arg(setSslAppData(connection, &marker));
        using SlotOf = void* (*)(int);
        // The stub itself is asked what it holds in slot 0, so the write is checked without
        // relying on sslAppData, which is tested separately afterwards.
        auto slot = reinterpret_cast<SlotOf>(::dlsym(ssl, "qev_stub_app_data"));
        out << QStringLiteral("slot0 %1")
                   .arg(slot && slot(0) == &marker ? QStringLiteral("ours") : QStringLiteral("other"));
        out << QStringLiteral("get %1").arg(sslAppData(connection) == &marker ? QStringLiteral("ours")
                                                                              : QStringLiteral("other"));
    });
    ASSERT_EQ(lines.size(), 29) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles handles = handlesIn(lines[25]);
    // Compared with kSystemBits the first seven labels are reversed: these libraries have the V2
    // methods and the V3 server method, but none of the V23 ones. The last two entry points are
    // absent.
    QStringList expected = fullLoad(folder, handles.crypto, handles.ssl, "11110001111111100");
    // The start seeds from the screen, loads the error strings, then starts the library.
    expected << QStringLiteral("RAND_screen") << QStringLiteral("SSL_load_error_strings")
             << QStringLiteral("SSL_library_init") << QStringLiteral("created");
    EXPECT_EQ(lines.mid(0, 25), expected);
    EXPECT_EQ(lines.mid(26), (QStringList{QStringLiteral("set 1"), QStringLiteral("slot0 ours"),
                                          QStringLiteral("get ours")}));
}

TEST(OpenSslLibraries, ALibraryStartThatReturnsZeroFails) {
    const QString folder = kStubFolder + QStringLiteral("/legacy");
    const QStringList lines = isolated([folder](QStringList& out) {
        setOpenSslFolderForTests(folder);
        void* ssl = prepareStub(folder + QStringLiteral("/libssl.so.3"));
        using SetResult = void (*)(int);
        // Set in the child's copy of the stub, so other tests are not affected. The loader gets
        // the same library instance and therefore this result.
        reinterpret_cast<SetResult>(::dlsym(ssl, "qev_stub_set_library_init_result"))(0);
        createContext(out);
        noteHandles(out);
    });
    // 21 boxes of a load that worked, the two failure lines and the handles make 24. The failure
    // comes from the start alone, and the count stays at 0.
    ASSERT_EQ(lines.size(), 24) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[21], QStringLiteral("#9 - SSLOpen"));
    EXPECT_EQ(lines[22], kCouldNotLoad);
    EXPECT_EQ(handlesIn(lines[23]).count, 0);
}

// None of the 17 entry points is bound, as in the bare folder, yet the context is created. The
// start thus depends on the library's init function and not on the entry points reported in the
// boxes.
TEST(OpenSslLibraries, LibrariesWithoutTheNxExportsStillStart) {
    const QString folder = kStubFolder + QStringLiteral("/initonly");
    const QStringList lines = isolated([folder](QStringList& out) {
        setOpenSslFolderForTests(folder);
        createContext(out);
        noteHandles(out);
    });
    ASSERT_EQ(lines.size(), 23) << lines.join(QLatin1Char('\n')).toStdString();
    const Handles handles = handlesIn(lines[22]);
    EXPECT_EQ(handles.count, 1);
    QStringList expected = fullLoad(folder, handles.crypto, handles.ssl, "00000000000000000");
    expected << QStringLiteral("created") << lines[22];
    EXPECT_EQ(lines, expected);
}

TEST(OpenSslLibraries, UnloadReleasesBothAndTheNextLoadReportsAgain) {
    const QStringList lines = isolated([](QStringList& out) {
        createContext(out);
        UnloadSSLLibraries();
        noteHandles(out);
        // With both handles released the lookups must answer null, not an address inside a library
        // that is no longer loaded.
        out << QStringLiteral("lookup after unload %1")
                   .arg(lookupSslFunction("SSL_new") || lookupCryptoFunction("ERR_get_error")
                            ? QStringLiteral("found")
                            : QStringLiteral("none"));
        // A context after unloading starts the libraries again instead of using a stale table.
        createContext(out);
        noteHandles(out);
    });
    ASSERT_EQ(lines.size(), 47) << lines.join(QLatin1Char('\n')).toStdString();
    // Unloading clears the handles but not the use count, which is why the next context brings it
    // to 2 and not to 1.
    EXPECT_EQ(lines[22], QStringLiteral("handles 0 0 count 1"));
    EXPECT_EQ(lines[23], QStringLiteral("lookup after unload none"));
    const Handles again = handlesIn(lines[46]);
    QStringList expected = fullLoad(kSystemFolder, again.crypto, again.ssl, kSystemBits);
    expected << QStringLiteral("created");
    // Index 24 is the first line after the lookup, and 22 lines are the 21 boxes and "created":
    // after an unload the next load reports in full again.
    EXPECT_EQ(lines.mid(24, 22), expected);
    EXPECT_EQ(again.count, 2);
}

// X509_digest belongs to the crypto library, on which the SSL library depends. A plain dlsym on
// the SSL library's handle searches its dependencies too and would find it, so the lookup has to
// reject hits from another library.
TEST(OpenSslLibraries, LookupsAnswerOnlyForTheLibraryItself) {
    const QStringList lines = isolated([](QStringList& out) {
        auto found = [](void* p) {
            return p ? QStringLiteral("found") : QStringLiteral("none");
        };
        out << found(lookupSslFunction("SSL_new"));
        createContext(out);
        out << found(lookupSslFunction("SSL_new")) << found(lookupCryptoFunction("SSL_new"))
            << found(lookupSslFunction("X509_digest")) << found(lookupCryptoFunction("X509_digest"))
            << found(lookupSslFunction("SSL_no_such_function"));
    });
    // One answer before loading, 22 lines from createContext at 1 to 22, then the five answers
    // from index 23.
    ASSERT_EQ(lines.size(), 28) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("none"));
    EXPECT_EQ(lines.mid(23),
              (QStringList{QStringLiteral("found"), QStringLiteral("none"), QStringLiteral("none"),
                           QStringLiteral("found"), QStringLiteral("none")}));
}

TEST(OpenSslLibraries, ApplicationDataOnARealConnection) {
    const QStringList lines = isolated([](QStringList& out) {
        // This context serves only to load and start the libraries; its boxes are covered by other
        // tests and are dropped.
        QStringList ignored;
        createContext(ignored);
        const auto& t = openSsl();
        ossl::SSL_CTX* context = t.SSL_CTX_new(t.SSLv23_client_method());
        ossl::SSL* ssl = t.SSL_new(context);
        int marker = 0;
        out << QString::number(setSslAppData(ssl, &marker));
        out << (sslAppData(ssl) == &marker ? QStringLiteral("ours") : QStringLiteral("other"));
        // Read back through OpenSSL's own function to prove that the data lies in slot 0, and not
        // just that the two wrappers agree with each other.
        out << (t.SSL_get_ex_data(ssl, 0) == &marker ? QStringLiteral("slot 0")
                                                     : QStringLiteral("elsewhere"));
        // Entry points bound through a current name of another shape answer like the old ones.
        t.SSL_CTX_ctrl(context, ossl::kSslCtrlSetMinProtoVersion, ossl::kTls12Version, nullptr);
        // Printed in base 16: TLS 1.2 is 0x0303, which gives "303". The value is the minimum
        // version set just before, so this entry point answers from the context's settings.
        out << QStringLiteral("version %1").arg(t.SSL_CTX_get_version_nx(context), 0, 16);
        // One bit is set and then looked for in the returned mask. The other bits are ignored,
        // because a new context may already have options of its own.
        out << QStringLiteral("options %1").arg((t.SSL_CTX_set_options_nx(context, 0x80) & 0x80) != 0);
        // No RAND_screen in today's OpenSSL: seeding from the screen is a no-op.
        seedRandomFromScreen();
        out << (t.RAND_screen ? QStringLiteral("screen") : QStringLiteral("no screen"));
        t.SSL_free(ssl);
        t.SSL_CTX_free(context);
    });
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1"), QStringLiteral("ours"), QStringLiteral("slot 0"),
                                  QStringLiteral("version 303"), QStringLiteral("options 1"),
                                  QStringLiteral("no screen")}));
}

} // namespace
