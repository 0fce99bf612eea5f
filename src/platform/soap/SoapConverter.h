// Turns a call into a SOAP 1.1 rpc/encoded request envelope and reads the answer envelope back:
// return value, header entries, faults and every malformed answer.
#pragma once

#include "platform/core/Exception.h"
#include "platform/core/RefCounted.h"
#include "platform/core/SharedBytes.h"
#include "platform/soap/InvokableRegistry.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

namespace qev::soap {

class WsdlView;

// A SOAP Fault answered by the service; the message is the faultstring.
class RemotableException : public Exception {
public:
    RemotableException(const QString& faultString, QString faultCode, QString faultActor, QString detail)
        : Exception(faultString), faultCode_(std::move(faultCode)), faultActor_(std::move(faultActor)),
          detail_(std::move(detail)) {}
    const QString& faultCode() const { return faultCode_; }
    const QString& faultActor() const { return faultActor_; }
    const QString& detail() const { return detail_; }

private:
    QString faultCode_, faultActor_, detail_;
};

enum class ConvertOption {
    SendMultiRefObj = 0x01,
    TryAllSchema = 0x02,
    RootRefNodesToBody = 0x04,
    CacheMimeResponse = 0x08,
    UTF8EncodeXML = 0x10,
    Document = 0x20,
    Literal = 0x40,
};
Q_DECLARE_FLAGS(ConvertOptions, ConvertOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ConvertOptions)

// The options both transports give their converter.
inline constexpr ConvertOptions kStandardConvertOptions{0x1F};

class IOPConvert : public IInterface {
public:
    // The request envelope of a call, as the bytes to post.
    virtual QByteArray makeRequest(const InterfaceInfo& intf, int methodIndex, const QStringList& args) = 0;
    // The return value read from the answer body; throws with the messages of the answer rules.
    virtual QString processResponse(const QByteArray& body, const InterfaceInfo& intf, int methodIndex) = 0;
    // The same as UTF-8 bytes, without a string of a large answer on the way; a body held in a file
    // is read without keeping its pages.
    virtual QByteArray processResponseUtf8(const SharedBytes& body, const InterfaceInfo& intf,
                                           int methodIndex) = 0;
};

// The converter component ("Converter1" when a transport makes its own).
class OPToSoapDomConvert : public QObject, public RefCounted, public IOPConvert {
    Q_OBJECT
public:
    explicit OPToSoapDomConvert(QObject* owner = nullptr);

    int addRef() noexcept override { return addRefImpl(); }
    int release() noexcept override { return releaseImpl(); }

    ConvertOptions options() const { return options_; }
    void setOptions(ConvertOptions options) { options_ = options; }
    QString encoding() const { return encoding_; }
    void setEncoding(const QString& encoding) { encoding_ = encoding; }
    WsdlView* wsdlView() const { return wsdlView_; }
    void setWsdlView(WsdlView* view) { wsdlView_ = view; }

    QByteArray makeRequest(const InterfaceInfo& intf, int methodIndex, const QStringList& args) override;
    QString processResponse(const QByteArray& body, const InterfaceInfo& intf, int methodIndex) override;
    QByteArray processResponseUtf8(const SharedBytes& body, const InterfaceInfo& intf,
                                   int methodIndex) override;

private:
    ConvertOptions options_ = kStandardConvertOptions;
    QString encoding_;
    WsdlView* wsdlView_ = nullptr;
};

} // namespace qev::soap
