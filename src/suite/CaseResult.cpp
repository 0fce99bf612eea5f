#include "suite/CaseResult.h"

namespace qev::suite {

QString verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("PASS");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::Error:
        break;
    }
    return QStringLiteral("ERROR");
}

void RunTotals::add(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        ++passed;
        break;
    case Verdict::Fail:
        ++failed;
        break;
    case Verdict::Error:
        ++errors;
        break;
    }
}

} // namespace qev::suite
