// A schema compiled by libxml2's validator, and documents checked against it as a stream.
#pragma once

#include "checks/ValidationReport.h"
#include "platform/core/Exception.h"
#include "platform/core/SharedBytes.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct _xmlSchema;

namespace qev {
class CallControl;
}

namespace qev::checks {

// A schema the validator cannot compile; the message names the file and line of the first error.
class SchemaCompileError : public Exception {
public:
    using Exception::Exception;
};

// Compiled once, then shared: any number of threads may check documents against it at once.
class SchemaValidator {
public:
    // Compiles the schema with what it includes and imports, each read as outside input (local
    // files only, an address is not fetched, no entity declarations). Raises SchemaCompileError.
    static std::shared_ptr<const SchemaValidator> compile(const QString& path);

    ~SchemaValidator();
    SchemaValidator(const SchemaValidator&) = delete;
    SchemaValidator& operator=(const SchemaValidator&) = delete;

    const QString& fileName() const { return fileName_; }

    // Checks a document read as a stream of events: no tree is built, so a document of any size
    // costs a piece of a megabyte beside the schema and its longest text; a mapped one's pages are
    // let go as they are read. A document that
    // is not well-formed, declares entities or nests deeper than the XML layer allows ends the
    // check with that as its last problem. A call given up through `control` stops the check
    // (CallCancelled). The bytes carry their own encoding (byte-order mark or declaration).
    ValidationReport validate(const SharedBytes& document, const CallControl* control = nullptr) const;
    // Text already decoded, as UTF-8; a declared encoding is ignored.
    ValidationReport validateText(const QString& text) const;
    // A file, read a piece at a time; a file that cannot be read raises Exception.
    ValidationReport validateFile(const QString& path, const CallControl* control = nullptr) const;

    _xmlSchema* get() const { return schema_; }

private:
    SchemaValidator(QString fileName, _xmlSchema* schema);
    QString fileName_;
    _xmlSchema* schema_;
};

} // namespace qev::checks
