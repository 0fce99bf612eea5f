// A trace of the main window's close requests and what became of them, for a close that is lost:
// on when QEV_TRACE_CLOSE is set (to 1 for standard error, or to the path of a file it appends to).
#pragma once

#include <QString>

class QEvent;
class QObject;

namespace qev::app::closetrace {

bool enabled();

// One line, with the time (UTC, milliseconds) in front. Safe from any thread.
void write(const QString& line);

// The top-level windows shown, the modal box if any, and whether the event loop runs: what decides
// whether a close ends the client.
QString windowState();

// What the application's notify did with a close or quit event: delivered, and accepted or not.
void delivered(const QObject* receiver, const QEvent* event, bool result);

// Every event loop started inside another on the window's thread, with the calls that started it:
// a loop that leaves the tester's input for later also leaves a close request for later.
void watchNestedLoops();

// How a window or an event is named in the trace.
QString nameOf(const QObject* object);

} // namespace qev::app::closetrace
