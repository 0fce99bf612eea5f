/*
 * Parses XML text and writes it out again with two spaces of indentation per level and CR LF line
 * breaks. indentXml writes the declaration itself, then hands each top-level node to Writer, whose
 * node and element methods call each other down the tree and append to one string. Every piece
 * brings its own line break in front, so the result does not end with one.
 */
#include "editor/IndentedXml.h"

#include "platform/xml/XmlDocument.h"

#include <QRegularExpression>

namespace qev::editor {
namespace {

QString str(const xmlChar* s) {
    return QString::fromUtf8(reinterpret_cast<const char*>(s));
}

// Quotes, line feeds and tabs need references only inside attribute values, which are written
// between double quotes.
QString escaped(const QString& text, bool inAttribute) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += inAttribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        // A parser turns a bare CR into LF, in text as in attributes, so only a reference brings
        // it back unchanged.
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        // Read back raw from an attribute, a line feed or tab would become a space.
        case u'\n':
            out += inAttribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case u'\t':
            out += inAttribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString qualified(const xmlChar* prefix, const xmlChar* name) {
    return prefix ? str(prefix) + u':' + str(name) : str(name);
}

bool isText(xmlNodePtr node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

bool isBlank(xmlNodePtr node) {
    return isText(node) && xmlIsBlankNode(node);
}

class Writer {
public:
    QString out;

    void lineBreak(int level) {
        out += QLatin1String("\r\n");
        out += QString(2 * level, u' ');
    }

    void node(xmlNodePtr n, int level) {
        switch (n->type) {
        case XML_ELEMENT_NODE:
            lineBreak(level);
            element(n, level);
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (!xmlIsBlankNode(n)) {
                lineBreak(level);
                out += escaped(str(n->content), false);
            }
            break;
        case XML_COMMENT_NODE:
            lineBreak(level);
            out += QLatin1String("<!--") + str(n->content) + QLatin1String("-->");
            break;
        case XML_PI_NODE:
            lineBreak(level);
            out += QLatin1String("<?") + str(n->name);
            if (n->content && *n->content)
                out += u' ' + str(n->content);
            out += QLatin1String("?>");
            break;
        default:
            break;
        }
    }

    // An element holding only text stays on one line, since added breaks would become part of its
    // value. With other children, each goes one level deeper and the end tag gets its own line:
    // <a><b>x</b></a> becomes <a>, then <b>x</b> indented by two spaces, then </a>.
    void element(xmlNodePtr e, int level) {
        const QString name = qualified(e->ns ? e->ns->prefix : nullptr, e->name);
        out += u'<' + name;
        for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) {
            out += ns->prefix ? QLatin1String(" xmlns:") + str(ns->prefix) : QStringLiteral(" xmlns");
            out += QLatin1String("=\"") + escaped(str(ns->href), true) + u'"';
        }
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            // libxml2 returns an allocated copy here, with entities resolved, which has to be
            // released with xmlFree.
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            out += u' ' + qualified(a->ns ? a->ns->prefix : nullptr, a->name) + QLatin1String("=\"") +
                   escaped(value ? str(value) : QString(), true) + u'"';
            xmlFree(value);
        }
        // CDATA counts as text and comes out escaped, without its section markers. A comment or
        // processing instruction among the children is enough to choose the indented form.
        bool onlyText = true;
        bool empty = true;
        for (xmlNodePtr c = e->children; c; c = c->next) {
            empty = false;
            if (!isText(c))
                onlyText = false;
        }
        if (empty) {
            out += QLatin1String("/>");
            return;
        }
        out += u'>';
        if (onlyText) {
            // Blank text is kept here, as it is the element's whole value: <a> </a> keeps its
            // space.
            for (xmlNodePtr c = e->children; c; c = c->next)
                out += escaped(str(c->content), false);
        } else {
            // Between other nodes, blank text is mostly old indentation; keeping it would add to
            // the new breaks.
            for (xmlNodePtr c = e->children; c; c = c->next)
                if (!isBlank(c))
                    node(c, level + 1);
            lineBreak(level);
        }
        out += QLatin1String("</") + name + u'>';
    }
};

// The encoding the text's own declaration names: the parser reads the already decoded text as UTF-8
// and reports that instead.
QString declaredEncoding(const QString& text) {
    // [^?] keeps the match from running past the end of the declaration, so an encoding= further
    // down is not taken. Without a match the captured text is empty and indentXml writes no
    // encoding.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml\s[^?]*?\bencoding\s*=\s*["']([^"']*)["'])"));
    return declaration.match(text).captured(1);
}

} // namespace

QString indentXml(const QString& text) {
    const xml::XmlDocument document = xml::XmlDocument::parseText(text);
    const xmlDocPtr doc = document.get();
    Writer writer;
    writer.out =
        QLatin1String("<?xml version=\"") + (doc->version ? str(doc->version) : QStringLiteral("1.0")) + u'"';
    if (const QString encoding = declaredEncoding(text); !encoding.isEmpty())
        writer.out += QLatin1String(" encoding=\"") + encoding + u'"';
    // libxml2 sets 1 for yes, 0 for no and a negative value when the document does not say, in
    // which case nothing is written.
    if (doc->standalone >= 0)
        writer.out +=
            doc->standalone ? QLatin1String(" standalone=\"yes\"") : QLatin1String(" standalone=\"no\"");
    writer.out += QLatin1String("?>");
    for (xmlNodePtr n = doc->children; n; n = n->next)
        writer.node(n, 0);
    return writer.out;
}

} // namespace qev::editor
