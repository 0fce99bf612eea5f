// Base of every failure in the client: an exception that carries the text a tester reads.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qev {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Message text of any exception that may leave an operation.
QString messageOf(const std::exception& e);
// The same for a caught failure; `unknown` for one that is no std::exception.
QString messageOf(const std::exception_ptr& failure, const QString& unknown);

} // namespace qev
