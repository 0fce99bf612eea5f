/*
 * Builds a request and a response schema as text by joining strings, with no XML library, and
 * writes them side by side into one folder. Both generators take the same path: a root element
 * offering a choice of refs, then for each type a documented global element and a complexType
 * whose fields cycle through fixed kinds, then the declarations those fields refer to. The content
 * depends only on the two counts in SchemaSize, so repeated runs give identical files. The modulo
 * cases and the declaration loops after them must stay in step, because a ref or type name without
 * its declaration makes the schema invalid.
 */
#include "SchemaGenerator.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace qev::bench {

namespace {

QByteArray num(int n) {
    return QByteArray::number(n);
}

// Puts the three strings in unescaped, so they must already be fit for XML; the callers build them
// from plain words and numbers.
QByteArray documented(const QByteArray& name, const QByteArray& type, const QByteArray& text) {
    return "  <xs:element name=\"" + name + "\" type=\"" + type +
           "\">\n    <xs:annotation><xs:documentation>" + text +
           "</xs:documentation></xs:annotation>\n  </xs:element>\n";
}

// Values are numbered from 0 and prefixed with the type's name: "Kind3" with 8 values lists
// Kind3_0 to Kind3_7.
QByteArray enumeration(const QByteArray& name, int values) {
    QByteArray out = "  <xs:simpleType name=\"" + name + "\"><xs:restriction base=\"xs:string\">";
    for (int v = 0; v < values; ++v)
        out += "<xs:enumeration value=\"" + name + "_" + num(v) + "\"/>";
    return out + "</xs:restriction></xs:simpleType>\n";
}

QByteArray schemaOpen() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" elementFormDefault=\"qualified\">\n";
}

// Replaces an existing file. Throws when the file cannot be opened or the write takes fewer bytes
// than given, so writeSchemaPair returns no path in those cases.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

QByteArray generateRequestSchema(SchemaSize size) {
    QByteArray out = schemaOpen();
    out += "  <xs:element name=\"Requests\"><xs:complexType><xs:choice>\n";
    // These refs come before the elements they name, which XSD allows: global declarations may
    // stand in any order.
    for (int t = 0; t < size.requestTypes; ++t)
        out += "    <xs:element ref=\"Request" + num(t) + "\"/>\n";
    out += "  </xs:choice></xs:complexType></xs:element>\n";

    for (int t = 0; t < size.requestTypes; ++t) {
        out += documented("Request" + num(t), "RequestType" + num(t), "Request type number " + num(t));
        out += "  <xs:complexType name=\"RequestType" + num(t) + "\"><xs:sequence>\n";
        for (int f = 0; f < size.fieldsPerType; ++f) {
            const QByteArray name = "F" + num(f);
            switch (f % 8) {
            case 0:
                // Here f is a multiple of 8, so f % 16 is 0 or 8: F0 and F16 get Kind0, F8 and F24
                // get Kind8.
                out += "    <xs:element name=\"" + name + "\" type=\"Kind" + num(f % 16) +
                       "\" minOccurs=\"0\"/>\n";
                break;
            case 1:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:date\"/>\n";
                break;
            case 2:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:date\" minOccurs=\"0\"/>\n";
                break;
            case 3:
                out += "    <xs:element name=\"" + name +
                       "\" type=\"xs:string\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\n";
                break;
            case 4:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:string\"/>\n";
                break;
            case 5:
                // The name carries only the field number, so all request types refer to the same
                // global element.
                out += "    <xs:element ref=\"Shared" + num(f) + "\"/>\n";
                break;
            case 6:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:int\" maxOccurs=\"5\"/>\n";
                break;
            default:
                out += "    <xs:element name=\"" + name +
                       "\"><xs:simpleType><xs:restriction base=\"xs:token\"><xs:enumeration value=\"yes\"/>"
                       "<xs:enumeration value=\"no\"/></xs:restriction></xs:simpleType></xs:element>\n";
                break;
            }
        }
        out += "  </xs:sequence></xs:complexType>\n";
    }
    // Start 5 and step 8 give exactly the fields of case 5 above: with 40 fields 5, 13, 21, 29 and
    // 37. Declared once, outside the type loop, since a second global element of the same name
    // would be an error.
    for (int f = 5; f < size.fieldsPerType; f += 8)
        out += documented("Shared" + num(f), "xs:string", "Shared field " + num(f));
    // Sixteen types cover every result of f % 16; they hold from 5 values (Kind0) to 20 (Kind15).
    for (int k = 0; k < 16; ++k)
        out += enumeration("Kind" + num(k), 5 + k);
    return out + "</xs:schema>\n";
}

QByteArray generateResponseSchema(SchemaSize size) {
    QByteArray out = schemaOpen();
    out += "  <xs:element name=\"Responses\"><xs:complexType><xs:choice>\n";
    for (int t = 0; t < size.requestTypes; ++t)
        out += "    <xs:element ref=\"Response" + num(t) + "\"/>\n";
    out += "  </xs:choice></xs:complexType></xs:element>\n";

    for (int t = 0; t < size.requestTypes; ++t) {
        out += documented("Response" + num(t), "ResponseType" + num(t), "Response type number " + num(t));
        out += "  <xs:complexType name=\"ResponseType" + num(t) + "\"><xs:sequence>\n";
        for (int f = 0; f < size.fieldsPerType; ++f) {
            const QByteArray name = "R" + num(f);
            // With 40 fields each of the five kinds occurs eight times per type.
            switch (f % 5) {
            case 0:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:string\"/>\n";
                break;
            case 1:
                out += "    <xs:element ref=\"Shared" + num(f) + "\"/>\n";
                break;
            case 2:
                out +=
                    "    <xs:element name=\"" + name + "\" type=\"xs:decimal\" maxOccurs=\"unbounded\"/>\n";
                break;
            case 3:
                out += "    <xs:element name=\"" + name +
                       "\" type=\"Row\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\n";
                break;
            default:
                out += "    <xs:element name=\"" + name + "\" type=\"xs:date\" minOccurs=\"0\"/>\n";
                break;
            }
        }
        out += "  </xs:sequence></xs:complexType>\n";
    }
    // Matches case 1 above: fields 1, 6, 11 and so on. The response schema declares its own Shared
    // elements and does not rely on those in the request file.
    for (int f = 1; f < size.fieldsPerType; f += 5)
        out += documented("Shared" + num(f), "xs:string", "Shared value " + num(f));
    // Declared once for all response types. A repeating Row holds repeating Detail elements, which
    // gives the schema repetition on two nested levels.
    out += "  <xs:complexType name=\"Row\"><xs:sequence>\n"
           "    <xs:element name=\"Code\" type=\"xs:string\"/><xs:element name=\"Amount\" "
           "type=\"xs:decimal\"/>\n"
           "    <xs:element name=\"Detail\" type=\"Detail\" maxOccurs=\"unbounded\"/>\n"
           "  </xs:sequence></xs:complexType>\n"
           "  <xs:complexType name=\"Detail\"><xs:sequence>\n"
           "    <xs:element name=\"Line\" type=\"xs:int\"/><xs:element name=\"Text\" type=\"xs:string\"/>\n"
           "    <xs:element name=\"When\" type=\"xs:dateTime\"/>\n"
           "  </xs:sequence></xs:complexType>\n";
    return out + "</xs:schema>\n";
}

// The folder must exist already, as opening a file does not create it. If the second write throws,
// the request schema stays behind.
QString writeSchemaPair(const QString& folder, SchemaSize size) {
    const QDir dir(folder);
    const QString request = dir.filePath(QStringLiteral("BenchRequest.xsd"));
    writeFile(request, generateRequestSchema(size));
    writeFile(dir.filePath(QStringLiteral("BenchResponse.xsd")), generateResponseSchema(size));
    return request;
}

} // namespace qev::bench
