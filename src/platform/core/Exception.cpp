/*
 * Keeps a failure's text twice, as given and as UTF-8 bytes made at construction, so what() can
 * hand out a pointer without converting, and reads the text back from whatever was caught.
 */
#include "platform/core/Exception.h"

namespace qev {

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {
}

Exception::~Exception() = default;

QString messageOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString messageOf(const std::exception_ptr& failure, const QString& unknown) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return messageOf(e);
    } catch (...) {
        return unknown;
    }
}

} // namespace qev
