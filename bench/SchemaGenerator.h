// Generates large request and response schemas of mixed field kinds, for benchmarks.
#pragma once

#include <QByteArray>
#include <QString>

namespace qev::bench {

struct SchemaSize {
    int requestTypes = 300;
    int fieldsPerType = 40;
};

// Field kinds cycle through: named enumeration (optional), required date, optional date,
// unbounded string, plain string, ref to a documented global element, int with maxOccurs 5,
// inline enumeration. Request types are declared by ref to documented global elements.
QByteArray generateRequestSchema(SchemaSize size = {});
// The matching response schema: per response type single values, repeating values, structured
// fields with a nested structured child, and documented refs.
QByteArray generateResponseSchema(SchemaSize size = {});

// Writes "BenchRequest.xsd" and "BenchResponse.xsd" into the folder; returns the request schema's path.
QString writeSchemaPair(const QString& folder, SchemaSize size = {});

} // namespace qev::bench
