// The I/O slot of our HTTP client: a plain socket handler, or the TLS handler of the second
// transport. The client picks plain or encrypted per request from the address's scheme.
#pragma once

#include <QString>
#include <cstddef>

namespace qev::http {

class IOHandler {
public:
    virtual ~IOHandler() = default;

    // Connects to host:port, trying every address the name resolves to (IPv4 and IPv6) within
    // connectTimeoutMs in all. With secure set, the TLS handshake for host follows; a plain
    // handler refuses secure connections.
    virtual void connect(const QString& host, quint16 port, bool secure, int connectTimeoutMs) = 0;
    virtual bool connected() const = 0;
    virtual void close() noexcept = 0;
    // Writes the whole buffer or throws.
    virtual void write(const char* data, std::size_t size) = 0;
    // Reads what is there, waiting at most timeoutMs (<= 0: no limit) for the first byte;
    // 0 means the peer closed the connection. A time-out or error throws.
    virtual std::size_t read(char* buffer, std::size_t size, int timeoutMs) = 0;
};

} // namespace qev::http
