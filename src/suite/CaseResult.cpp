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

} // namespace qev::suite
