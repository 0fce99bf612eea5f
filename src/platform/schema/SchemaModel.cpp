#include "platform/schema/SchemaModel.h"

namespace qev::schema {

struct SchemaData {
    QString fileName;
};

Schema::Schema() : d_(std::make_unique<SchemaData>()) {
}
Schema::~Schema() = default;

std::shared_ptr<const Schema> Schema::load(const QString& path) {
    throw SchemaError(QStringLiteral("The schema file %1 cannot be read yet.").arg(path));
}

const QString& Schema::fileName() const {
    return d_->fileName;
}
std::vector<Element> Schema::globalElements() const {
    return {};
}
Element Schema::envelopeElement() const {
    throw SchemaError(QStringLiteral("The schema file %1 declares no global element.").arg(d_->fileName));
}

bool Type::isDerived() const {
    return false;
}
QStringList Type::enumerationValues() const {
    return {};
}
std::vector<Element> Type::childElements() const {
    return {};
}
bool Type::operator==(const Type& other) const {
    return kind_ == other.kind_ && node_ == other.node_ && name_ == other.name_;
}

QString Element::name() const {
    return {};
}
bool Element::hasRef() const {
    return false;
}
Element Element::referencedElement() const {
    return {};
}
QString Element::documentationText() const {
    return {};
}
Type Element::dataType() const {
    return {};
}
int Element::minOccurs() const {
    return 1;
}
QString Element::maxOccurs() const {
    return QStringLiteral("1");
}
bool Element::isRepeating() const {
    return false;
}
QString Element::fileName() const {
    return {};
}

} // namespace qev::schema
