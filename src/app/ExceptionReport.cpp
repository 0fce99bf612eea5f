#include "app/ExceptionReport.h"

#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"

#include <cstdio>

namespace qev::app {

void reportException(std::exception_ptr error) noexcept {
    try {
        Prompter::current().showError(messageOf(error, QStringLiteral("Unknown exception")));
    } catch (...) {
        // Showing the box failed as well; the tester still gets a line on stderr.
        std::fputs("error: an exception could not be reported\n", stderr);
    }
}

} // namespace qev::app
