/*
 * A request tree is walked once, depth first, writing a compact text form and collecting the
 * values at ignored places on the way; the finished form is then hashed. The same path notation is
 * used to list where a recorded request holds placeholders, so a place found there can be looked
 * up among the ignored values of an incoming request.
 */
#include "mock/RequestCanonicalForm.h"

#include "compare/NameTable.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace qev::mock {
namespace {

std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string_view uriOf(xmlNodePtr node) {
    return node->ns ? view(node->ns->href) : std::string_view();
}

std::string_view uriOf(xmlAttrPtr attr) {
    return attr->ns ? view(attr->ns->href) : std::string_view();
}

// xmlNodeGetContent returns a new buffer that the caller must free. For an element it joins the
// text of all descendants.
QString valueOf(xmlNodePtr node) {
    xmlChar* raw = xmlNodeGetContent(node);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(raw));
    xmlFree(raw);
    return s;
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Position of an element among its preceding siblings of the same local name, from 1.
std::uint32_t positionOf(xmlNodePtr node) {
    std::uint32_t position = 1;
    for (xmlNodePtr s = node->prev; s; s = s->prev)
        if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, node->name))
            ++position;
    return position;
}

QString stepText(xmlNodePtr node, std::uint32_t position) {
    return QStringLiteral("/%1[%2]")
        .arg(QString::fromUtf8(reinterpret_cast<const char*>(node->name)))
        .arg(position);
}

// Writes the form of one request into the CanonicalRequest it is given, so that object must
// outlive it. As an example, an element Q in namespace u with id="1" and the text "x" becomes <u|Q
// |id="1">"x"</>.
class Canonicaliser {
public:
    Canonicaliser(const compare::IgnoredPaths& ignored, CanonicalRequest& out)
        : matcher_(ignored, names_), out_(out), keepPaths_(!ignored.isEmpty()) {}

    // path_ must already end with this node's step when this is called; start() and the loop over
    // children see to that. pathText is the same path as text and serves only as a key for ignored
    // values.
    void element(xmlNodePtr node, const QString& pathText) {
        QByteArray& f = out_.form;
        f += '<';
        f.append(uriOf(node).data(), static_cast<qsizetype>(uriOf(node).size()));
        f += '|';
        f += reinterpret_cast<const char*>(node->name);
        if (!matcher_.isEmpty() && matcher_.matchesElement(path_)) {
            out_.ignoredValues.insert(pathText, valueOf(node));
            // The mark stands for the whole element, so its attributes and children do not count,
            // but its presence still does: a request without the element has another form.
            f += "/?>";
            return;
        }
        attributes(node, pathText);
        f += '>';
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                const std::uint32_t position = positionOf(c);
                path_.push_back({names_.localId(view(c->name)), position});
                // Path texts are built only when something is ignored, which spares the string
                // work otherwise.
                element(c, keepPaths_ ? pathText + stepText(c, position) : QString());
                path_.pop_back();
            } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                const std::string_view text = view(c->content);
                // Only wholly blank text is dropped; other text keeps its leading and trailing
                // white space.
                if (!isBlank(text)) {
                    f += '"';
                    f.append(text.data(), static_cast<qsizetype>(text.size()));
                    f += '"';
                }
            }
        }
        f += "</>";
    }

    void start(xmlNodePtr root) {
        const std::uint32_t position = 1;
        path_.push_back({names_.localId(view(root->name)), position});
        element(root, keepPaths_ ? stepText(root, position) : QString());
    }

private:
    void attributes(xmlNodePtr node, const QString& pathText) {
        std::vector<xmlAttrPtr> attrs;
        // libxml2 keeps namespace declarations apart from the properties, so xmlns attributes do
        // not enter the form.
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            attrs.push_back(a);
        if (attrs.empty())
            return;
        // Sorted by namespace URI, then local name, so b="2" a="1" and a="1" b="2" give the same
        // form.
        std::sort(attrs.begin(), attrs.end(), [](xmlAttrPtr a, xmlAttrPtr b) {
            return std::pair(uriOf(a), view(a->name)) < std::pair(uriOf(b), view(b->name));
        });
        QByteArray& f = out_.form;
        for (xmlAttrPtr a : attrs) {
            f += ' ';
            f.append(uriOf(a).data(), static_cast<qsizetype>(uriOf(a).size()));
            f += '|';
            f += reinterpret_cast<const char*>(a->name);
            const bool ignored = matcher_.hasAttributePatterns() &&
                                 matcher_.matchesAttribute(path_, names_.localId(view(a->name)));
            const QString value = valueOf(reinterpret_cast<xmlNodePtr>(a));
            if (ignored) {
                out_.ignoredValues.insert(pathText + QStringLiteral("/@") +
                                              QString::fromUtf8(reinterpret_cast<const char*>(a->name)),
                                          value);
                // Without quotes, so an ignored value differs from a real value "?", which is
                // written ="?".
                f += "=?";
            } else {
                f += "=\"";
                f += value.toUtf8();
                f += '"';
            }
        }
    }

    // Must stay declared before matcher_, which is built with it: members are initialised in the
    // order of declaration.
    compare::NameTable names_;
    compare::IgnoredPaths::Matcher matcher_;
    CanonicalRequest& out_;
    std::vector<compare::PathStep> path_;
    bool keepPaths_;
};

void finish(CanonicalRequest& r) {
    r.hash = std::hash<std::string_view>()(
        std::string_view(r.form.constData(), static_cast<std::size_t>(r.form.size())));
}

// Children are visited before the element's own entry is added. An element is listed once, however
// many of its direct text nodes hold "${", and with its full content, the same text an ignored
// element's value has.
void collectPlaces(xmlNodePtr node, const QString& path, std::vector<PlaceholderPlace>& places) {
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        const QString value = valueOf(reinterpret_cast<xmlNodePtr>(a));
        if (value.contains(QLatin1String("${")))
            places.push_back(
                {path + QStringLiteral("/@") + QString::fromUtf8(reinterpret_cast<const char*>(a->name)),
                 value});
    }
    bool textHolds = false;
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE)
            collectPlaces(c, path + stepText(c, positionOf(c)), places);
        else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) &&
                 view(c->content).find("${") != std::string_view::npos)
            textHolds = true;
    }
    if (textHolds)
        places.push_back({path, valueOf(node)});
}

} // namespace

CanonicalRequest canonicalRequest(xmlNodePtr root, const compare::IgnoredPaths& ignored) {
    CanonicalRequest r;
    Canonicaliser(ignored, r).start(root);
    finish(r);
    return r;
}

CanonicalRequest canonicalText(const QString& text) {
    CanonicalRequest r;
    QString t = text.trimmed();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The forms of XML requests begin with '<', so this prefix keeps a plain text from ever
    // equalling one.
    r.form = "text:" + t.toUtf8();
    finish(r);
    return r;
}

std::vector<PlaceholderPlace> placeholderPlaces(xmlNodePtr root) {
    std::vector<PlaceholderPlace> places;
    collectPlaces(root, stepText(root, 1), places);
    return places;
}

} // namespace qev::mock
