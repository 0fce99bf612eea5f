#include "checks/SchemaValidator.h"

#include "platform/core/CallControl.h"
#include "platform/xml/LibraryFileReads.h"
#include "platform/xml/SafeParsing.h"
#include "platform/xml/XmlDocument.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qev::checks {

namespace {

QString messageText(const xmlError* error) {
    return QString::fromUtf8(error->message ? error->message : "unknown error").trimmed();
}

// ---------------------------------------------------------------------------------------------
// Compiling

struct CompileErrors {
    QString firstError;
    QStringList warnings;

    static void collect(void* context, xmlErrorPtr error) {
        auto* self = static_cast<CompileErrors*>(context);
        if (!error)
            return;
        QString where = QString::fromUtf8(error->file ? error->file : "");
        if (error->line > 0)
            where += (where.isEmpty() ? QString() : QStringLiteral(", ")) +
                     QStringLiteral("line %1").arg(error->line);
        const QString text =
            where.isEmpty() ? messageText(error) : where + QStringLiteral(": ") + messageText(error);
        if (error->level >= XML_ERR_ERROR) {
            if (self->firstError.isEmpty())
                self->firstError = text;
        } else if (!self->warnings.contains(text)) {
            self->warnings << text;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Checking

// One check of one document: the element path as the parser goes, and the problems found.
struct ValidationRun {
    xml::safe::ParseState state; // the parser's _private, shared with the XML layer's callbacks
    xmlSchemaValidCtxtPtr validator = nullptr;
    const CallControl* control = nullptr;
    xmlParserCtxtPtr parser = nullptr;
    bool ignoreDeclaredEncoding = false;
    bool cancelled = false;
    bool sawRoot = false;
    bool rootUndeclared = false;
    QString readError;
    ValidationReport report;

    struct Level {
        const xmlChar* name;
        int position;
        std::vector<std::pair<const xmlChar*, int>> childCounts; // names from the parser's dictionary
    };
    std::vector<Level> stack;
    // The validator hears of an element's end after us and may still report on it, so the element
    // leaves the path only at the next event.
    bool endPending = false;

    void settleEnd() {
        if (endPending && !stack.empty())
            stack.pop_back();
        endPending = false;
    }

    QString path() const {
        QString text;
        for (const Level& level : stack) {
            text += u'/' + QString::fromUtf8(reinterpret_cast<const char*>(level.name));
            if (level.position > 1)
                text += QStringLiteral("[%1]").arg(level.position);
        }
        return text;
    }

    void addProblem(int line, int column, const QString& message) {
        if (!report.problems.empty()) {
            const ValidationProblem& last = report.problems.back();
            if (last.line == line && last.column == column && last.message == message)
                return; // the same error heard through both of the library's channels
        }
        ++report.problemCount;
        if (static_cast<int>(report.problems.size()) < kMaxListedProblems)
            report.problems.push_back({line, column, path(), message});
    }

    void stopParser() {
        if (parser)
            xmlStopParser(parser);
    }

    int parserLine() const { return parser && parser->input ? parser->input->line : 0; }
    int parserColumn() const { return parser && parser->input ? parser->input->col : 0; }

    // Callbacks ---------------------------------------------------------------------------------

    // Both the validator's errors and the parser's (through the thread's handler: the validator's
    // hook in the parser passes none on).
    static void onError(void* context, xmlErrorPtr error) {
        auto* run = static_cast<ValidationRun*>(context);
        if (!error || error->level < XML_ERR_ERROR || run->cancelled)
            return;
        if (error->domain == XML_FROM_SCHEMASV && error->code == XML_SCHEMAV_CVC_ELT_1)
            run->rootUndeclared = true;
        // The validator reports as the parser reads: where the parser stands is where the problem is.
        if (error->domain == XML_FROM_SCHEMASV && error->line <= 0)
            run->addProblem(run->parserLine(), run->parserColumn(), messageText(error));
        else
            run->addProblem(error->line, error->int2, messageText(error));
    }

    // A check given up stops at the next element, or at the next piece of the document.
    bool givenUp() {
        if (!control || !control->cancelled())
            return false;
        cancelled = true;
        stopParser();
        return true;
    }

    // The parser's callbacks are given the parser itself.
    static ValidationRun* of(void* ctx) {
        auto* state = static_cast<xml::safe::ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
        return static_cast<ValidationRun*>(state->reader);
    }

    static void onStartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                               const xmlChar**, int, int, const xmlChar**) {
        ValidationRun* run = of(ctx);
        if (run->givenUp())
            return;
        run->settleEnd();
        run->sawRoot = true;
        if (static_cast<int>(run->stack.size()) >= xml::kMaxElementDepth) {
            run->addProblem(
                run->parserLine(), run->parserColumn(),
                QStringLiteral("Elements are nested more than %1 levels deep").arg(xml::kMaxElementDepth));
            run->stopParser();
            return;
        }
        int position = 1;
        if (!run->stack.empty()) {
            auto& counts = run->stack.back().childCounts;
            auto at = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == localname; });
            if (at == counts.end())
                counts.emplace_back(localname, 1);
            else
                position = ++at->second;
        }
        run->stack.push_back({localname, position, {}});
    }

    static void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        ValidationRun* run = of(ctx);
        if (run->givenUp())
            return;
        run->settleEnd();
        run->endPending = true;
    }

    // The document is pushed to the parser a piece at a time: the validator then gets each text in
    // few pieces (it joins the pieces of one text again and again, so pieces of a few kilobytes cost
    // a long text the square of its length), and the parser holds one piece beside the schema.
    static constexpr int kPiece = 1 << 20;

    // `next` fills the buffer with the next piece and returns its size, 0 at the end.
    ValidationReport check(xmlSchemaPtr schema, const std::function<qsizetype(const char*& piece)>& next) {
        xml::safe::installLoaderOnce();
        std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> context(
            xmlSchemaNewValidCtxt(schema), xmlSchemaFreeValidCtxt);
        if (!context)
            throw Exception(QStringLiteral("Out of memory while checking a document"));
        validator = context.get();
        xmlSchemaSetValidStructuredErrors(validator, onError, this);

        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.entityDecl = xml::safe::refuseEntityDecl;
        sax.unparsedEntityDecl = xml::safe::refuseUnparsedEntityDecl;
        sax.startElementNs = onStartElement;
        sax.endElementNs = onEndElement;
        std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> push(
            xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr), xmlFreeParserCtxt);
        if (!push)
            throw Exception(QStringLiteral("Out of memory while checking a document"));
        parser = push.get();
        state.reader = this;
        parser->_private = &state;
        // No network, no limit on large texts once entities are ruled out; text already decoded
        // keeps whatever encoding its declaration names.
        xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_HUGE |
                                      (ignoreDeclaredEncoding ? XML_PARSE_IGNORE_ENC : 0));
        if (ignoreDeclaredEncoding)
            xmlSwitchEncoding(parser, XML_CHAR_ENCODING_UTF8);
        if (parser->dict)
            xmlDictSetLimit(parser->dict, 0);
        xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(validator, &parser->sax, &parser->userData);
        if (!plug)
            throw Exception(QStringLiteral("The validator cannot be started"));

        xmlSetStructuredErrorFunc(this, onError);
        const char* piece = nullptr;
        qsizetype total = 0;
        for (qsizetype size = 0;
             !cancelled && parser->instate != XML_PARSER_EOF && (size = next(piece)) > 0;) {
            if (control && control->cancelled()) {
                cancelled = true;
                break;
            }
            total += size;
            xmlParseChunk(parser, piece, static_cast<int>(size), 0);
        }
        if (state.entityDeclared) // the parse stopped where the declaration is
            addProblem(parserLine(), parserColumn(), xml::safe::failureMessage(state, true, {}));
        if (total == 0 && readError.isEmpty() && !cancelled)
            addProblem(1, 1, QStringLiteral("Document is empty"));
        else if (!cancelled && readError.isEmpty() && parser->instate != XML_PARSER_EOF)
            xmlParseChunk(parser, nullptr, 0, 1);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSchemaSAXUnplug(plug);
        const bool wellFormed = parser->wellFormed != 0;
        parser = nullptr;
        if (cancelled)
            throw CallCancelled();
        if (!readError.isEmpty())
            throw Exception(readError);
        if (!wellFormed && report.problemCount == 0)
            addProblem(0, 0, QStringLiteral("The document is not well-formed XML"));
        report.rootDeclared = sawRoot && !rootUndeclared;
        return std::move(report);
    }
};

// The pieces of bytes in memory; the pages of a map are let go once read.
std::function<qsizetype(const char*&)> piecesOf(const SharedBytes& bytes) {
    return [&bytes, at = qsizetype(0), released = qsizetype(0)](const char*& piece) mutable {
        released = bytes.releaseBehind(released, at);
        piece = bytes.constData() + at;
        const qsizetype size = std::min<qsizetype>(ValidationRun::kPiece, bytes.size() - at);
        at += size;
        return size;
    };
}

} // namespace

SchemaValidator::SchemaValidator(QString fileName, xmlSchemaPtr schema)
    : fileName_(std::move(fileName)), schema_(schema) {
}

SchemaValidator::~SchemaValidator() {
    xmlSchemaFree(schema_);
}

std::shared_ptr<const SchemaValidator> SchemaValidator::compile(const QString& path) {
    xml::LibraryFileReads reads;
    CompileErrors errors;
    xmlSetStructuredErrorFunc(&errors, CompileErrors::collect);
    xmlSchemaPtr schema = nullptr;
    {
        std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
            xmlSchemaNewParserCtxt(path.toUtf8().constData()), xmlSchemaFreeParserCtxt);
        if (parser) {
            xmlSchemaSetParserStructuredErrors(parser.get(), CompileErrors::collect, &errors);
            schema = xmlSchemaParse(parser.get());
        }
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!schema) {
        QString message =
            QStringLiteral("The schema %1 cannot be compiled for checks: %2")
                .arg(path, errors.firstError.isEmpty() ? QStringLiteral("unknown error") : errors.firstError);
        if (!reads.refusals().isEmpty())
            message += QStringLiteral("\nNot read: ") + reads.refusals();
        if (!errors.warnings.isEmpty())
            message += u'\n' + errors.warnings.join(u'\n');
        throw SchemaCompileError(message);
    }
    return std::shared_ptr<const SchemaValidator>(new SchemaValidator(path, schema));
}

ValidationReport SchemaValidator::validate(const SharedBytes& document, const CallControl* control) const {
    ValidationRun run;
    run.control = control;
    return run.check(schema_, piecesOf(document));
}

ValidationReport SchemaValidator::validateText(const QString& text) const {
    const SharedBytes utf8(text.toUtf8());
    ValidationRun run;
    run.ignoreDeclaredEncoding = true;
    return run.check(schema_, piecesOf(utf8));
}

ValidationReport SchemaValidator::validateFile(const QString& path, const CallControl* control) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString()));
    ValidationRun run;
    run.control = control;
    QByteArray buffer(ValidationRun::kPiece, Qt::Uninitialized);
    return run.check(schema_, [&](const char*& piece) -> qsizetype {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            run.readError = QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString());
            return 0;
        }
        piece = buffer.constData();
        return n;
    });
}

} // namespace qev::checks
