#include "app/ExceptionReport.h"

#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"

#include <cstdio>

namespace qev::app {

void reportException(std::exception_ptr error) noexcept {
    try {
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = messageOf(e);
        } catch (...) {
            message = QStringLiteral("Unknown exception");
        }
        Prompter::current().showError(message);
    } catch (...) {
        // Showing the box failed as well; the tester still gets a line on stderr.
        std::fputs("error: an exception could not be reported\n", stderr);
    }
}

} // namespace qev::app
