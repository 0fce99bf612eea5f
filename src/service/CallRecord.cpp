/*
 * Turns call ends into names and back by searching one table, so the two directions cannot
 * disagree.
 */
#include "service/CallRecord.h"

#include <array>
#include <utility>

namespace qev::service {
namespace {

constexpr std::array<std::pair<CallEnd, const char*>, 4> kNames{{
    {CallEnd::Answer, "answer"},
    {CallEnd::Fault, "fault"},
    {CallEnd::Failure, "failure"},
    {CallEnd::Cancelled, "cancelled"},
}};

} // namespace

QString callEndName(CallEnd end) {
    for (const auto& [value, name] : kNames)
        if (value == end)
            return QLatin1String(name);
    // Reached only by a value outside the table; the result is a null string.
    return {};
}

bool callEndFromName(const QString& name, CallEnd& end) {
    for (const auto& [value, text] : kNames) {
        if (name == QLatin1String(text)) {
            end = value;
            return true;
        }
    }
    // The match is case-sensitive, so "Answer" fails; end then keeps the caller's value.
    return false;
}

} // namespace qev::service
