// The rules every parse of outside input follows, shared by the tree parser and the event parser.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QString>
#include <libxml/parser.h>

namespace qev::xml::safe {

// What a parse learnt about its input besides the document: read by failureMessage().
struct ParseState {
    QString firstError;
    bool entityDeclared = false;
    int tooDeepAtLine = 0;  // where an element passed the nesting limit
    void* reader = nullptr; // the state of a parse's own callbacks
};

// Sets the parser up once per process: no loading from anywhere but local files.
void installLoaderOnce();
// Collects the first error of a parse into its ParseState (for xmlSetStructuredErrorFunc).
void collectError(void* userData, xmlErrorPtr error);
// SAX callbacks that stop a parse whose document declares entities; the context's _private is
// its ParseState, as for every callback here.
void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*);
void refuseUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, const xmlChar*);
// Whether an element starting now stays within the nesting limit; when not, notes where and stops
// the parse.
bool enterWithinDepth(xmlParserCtxtPtr ctxt, ParseState& state);
// The tree builder's start of an element behind enterWithinDepth: the SAX callback of every parse
// that builds a tree.
void startElementWithinDepth(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes);
// The message of a parse that failed, prefixed by the document's name; empty when it did not fail.
QString failureMessage(const ParseState& state, bool wellFormed, const QString& name);
// The refusal of a document the parser cannot count through, or empty when it is small enough.
QString sizeRefusal(qsizetype size, const QString& name);

// Bytes in memory handed to the parser as a stream: read from memory, the parser would first copy
// them whole into a buffer of its own (and, with an encoding given, decode that copy into another
// one), doubling or tripling a large answer; read as a stream, it holds a few kilobytes at a time.
struct MemoryStream {
    const char* data;
    qsizetype size;
    const SharedBytes* source = nullptr; // a map whose pages go once read
    qsizetype at = 0;
    qsizetype released = 0;

    static int read(void* context, char* buffer, int length);
    static int close(void*) { return 0; }
};

} // namespace qev::xml::safe
