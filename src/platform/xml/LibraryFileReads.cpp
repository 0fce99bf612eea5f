#include "platform/xml/LibraryFileReads.h"

#include "platform/xml/XmlDocument.h"

#include <QFileInfo>
#include <QUrl>
#include <libxml/parserInternals.h>

namespace qev::xml {

namespace {

thread_local LibraryFileReads* activeScope = nullptr;

// The local path a URL or path names; empty for an address of another scheme.
QString localPathOf(const QString& url) {
    const int colon = url.indexOf(u':');
    const QString scheme = colon > 1 ? url.left(colon).toLower() : QString();
    if (scheme.isEmpty())
        return url;
    if (scheme != QLatin1String("file"))
        return {};
    return QUrl(url).toLocalFile();
}

} // namespace

LibraryFileReads::LibraryFileReads() {
    safe::installLoaderOnce();
    activeScope = this;
}

LibraryFileReads::~LibraryFileReads() {
    activeScope = nullptr;
}

bool LibraryFileReads::active() {
    return activeScope != nullptr;
}

xmlParserInputPtr LibraryFileReads::load(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    LibraryFileReads& scope = *activeScope;
    const QString u = QString::fromUtf8(url ? url : "");
    const QString path = localPathOf(u);
    const auto refuse = [&scope](const QString& sentence) {
        if (!scope.refused_.contains(sentence))
            scope.refused_ << sentence;
    };
    if (path.isEmpty()) {
        refuse(QStringLiteral("%1: an address, not fetched").arg(u));
        // Reported as the library reports a network address it will not open (an I/O error), so the
        // schema compiler treats it as a location it cannot reach, not as a broken file. The address
        // given to it is always an http one, which that loader refuses before any connection.
        const QByteArray refused = "http://" + u.mid(u.indexOf(u':') + 1).toUtf8();
        return xmlNoNetExternalEntityLoader(refused.constData(), id, ctxt);
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        refuse(QStringLiteral("%1: not a regular file, not read").arg(path));
        return nullptr;
    }
    if (ctxt && ctxt->sax) {
        scope.files_.push_back({{}, path});
        ctxt->_private = &scope.files_.back().state;
        ctxt->sax->entityDecl = safe::refuseEntityDecl;
        ctxt->sax->unparsedEntityDecl = safe::refuseUnparsedEntityDecl;
        ctxt->sax->startElementNs = safe::startElementWithinDepth;
    }
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

QString LibraryFileReads::refusals() const {
    QStringList sentences = refused_;
    for (const GuardedFile& file : files_)
        if (const QString failure = safe::failureMessage(file.state, true, file.path); !failure.isEmpty())
            sentences << failure;
    return sentences.join(u'\n');
}

} // namespace qev::xml
