// The read-only view of an XML Schema file: its global elements and what each declaration says.
// Loading and includes are in SchemaLoading.cpp, the declarations and content models in SchemaModel.cpp,
// the chains of bases (derivation, enumerations, built-in bases) in SchemaDerivation.cpp.
#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>
#include <libxml/tree.h>
#include <memory>
#include <vector>

namespace qev::schema {

// A schema that cannot be read or that asks something this model cannot answer; the message
// names the file and, where one is involved, the element.
class SchemaError : public Exception {
public:
    using Exception::Exception;
};

class Schema;
class Element;

// The data type of an element declaration: a built-in type, a named or inline complex type, or a
// named or inline simple type. Cheap to copy; valid as long as any handle keeps the schema.
class Type {
public:
    enum class Kind { None, BuiltIn, Complex, Simple };

    Type() = default;

    bool isNull() const { return kind_ == Kind::None; }
    Kind kind() const { return kind_; }
    bool isBuiltIn() const { return kind_ == Kind::BuiltIn; }
    bool isComplex() const { return kind_ == Kind::Complex; }
    bool isSimple() const { return kind_ == Kind::Simple; }
    // Built-in: the local name without prefix ("date"); named: the type's name; inline: the
    // name of the element that declares it.
    const QString& name() const { return name_; }
    bool isInline() const { return inline_; }
    // A simple type whose restriction names a base that resolves, or a complex type derived by
    // extension or restriction from a base that resolves; built-in types are never derived. A chain
    // of bases that comes back to the type raises SchemaError.
    bool isDerived() const;
    // The value of each enumeration facet of the type's own restriction, in document order.
    QStringList enumerationValues() const;
    // The enumeration values in effect for the type: its own, else those of the nearest type along
    // its chain of bases that has some; for a union, the values of all its member types (each value
    // once) when every member has some, else none.
    QStringList enumerationValuesInEffect() const;
    // The local name of the built-in type ("date") that a derived simple type, or a complex type with
    // simple content, comes from along its chain of bases; empty when the chain ends in a base that
    // does not resolve, in a list or union, or in complex content, and for a type that is not derived.
    QString builtInBaseName() const;
    // Every element declaration of a complex type's content model in document order (through
    // nested sequence, choice and all, referenced groups and an extension's base); none for a
    // simple or built-in type.
    std::vector<Element> childElements() const;

    // Same declaration (the same type node, or the same built-in name).
    bool operator==(const Type& other) const;
    bool operator!=(const Type& other) const { return !(*this == other); }

    // The declaring xs:complexType / xs:simpleType node; nullptr for a built-in type.
    xmlNodePtr node() const { return node_; }

private:
    friend class Schema;
    friend class Element;
    std::shared_ptr<const Schema> schema_;
    xmlNodePtr node_ = nullptr;
    Kind kind_ = Kind::None;
    QString name_;
    bool inline_ = false;
};

// One element declaration (global or local). Cheap to copy; keeps its schema alive.
class Element {
public:
    Element() = default;

    bool isNull() const { return node_ == nullptr; }

    // For a ref that resolves, the referenced element's name; otherwise the name attribute;
    // otherwise the ref text as written.
    QString name() const;
    // The declaration carries a ref attribute (whether or not it resolves).
    bool hasRef() const;
    // The global element that ref names (by name and namespace, across include and import);
    // a null Element when there is no ref or nothing by that name.
    Element referencedElement() const;
    // Text of the first documentation entry of this declaration's own annotation; empty when
    // none. Raises SchemaError when that entry is anything but one run of text.
    QString documentationText() const;
    // The referenced element's type for a resolving ref; else the type named by the type
    // attribute (complex, simple, then built-in; unknown names raise SchemaError); else the
    // inline type; else the built-in string type.
    Type dataType() const;
    QString dataTypeName() const { return dataType().name(); }
    bool isDerived() const { return dataType().isDerived(); }
    QStringList enumerationValues() const { return dataType().enumerationValues(); }
    // minOccurs as a number, 1 when absent.
    int minOccurs() const;
    // maxOccurs as written, "1" when absent.
    QString maxOccurs() const;
    // maxOccurs "unbounded" or a number above 1, on the declaration or on an enclosing
    // sequence, choice, all or group reference of the type that holds it.
    bool isRepeating() const;
    bool isOptional() const { return minOccurs() == 0; }
    bool isRequired() const { return minOccurs() > 0; }
    // The data type's child elements; one level only.
    std::vector<Element> childElements() const { return dataType().childElements(); }

    // The file that holds the declaration, for messages.
    QString fileName() const;
    // Same declaration node.
    bool operator==(const Element& other) const { return node_ == other.node_; }
    bool operator!=(const Element& other) const { return node_ != other.node_; }
    xmlNodePtr node() const { return node_; }

private:
    friend class Schema;
    friend class Type;
    std::shared_ptr<const Schema> schema_;
    xmlNodePtr node_ = nullptr;
    bool inRepeatingParticle_ = false;
};

struct SchemaData;

// A schema file with the files it includes and imports, loaded once and indexed.
class Schema : public std::enable_shared_from_this<Schema> {
public:
    // Reads the file (and, relative to it, the local files it includes or imports). Raises
    // SchemaError for a missing, empty, unreadable or non-XML file, or a root other than
    // xs:schema.
    static std::shared_ptr<const Schema> load(const QString& path);

    ~Schema();
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    const QString& fileName() const;
    // Global elements of the schema's own namespace (the file's, then its includes'), in
    // document order.
    std::vector<Element> globalElements() const;
    // The first global element; SchemaError when the schema has none.
    Element envelopeElement() const;

private:
    friend class Element;
    friend class Type;
    Schema();
    std::unique_ptr<SchemaData> d_;
};

} // namespace qev::schema
