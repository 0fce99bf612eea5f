// The WSDL 1.1 of the one operation the mock serves: PrepareResponse of DUVORuvozu, rpc/encoded.
#include "mock/MockServer.h"

#include "demo/DemoEnvelope.h"

namespace qev::mock {

// Fills one fixed text with two values: %1, the service's namespace, which serves as target
// namespace, as the tns prefix and as the start of the soapAction, and %2, the address at which
// clients are told to call.
QByteArray serviceDescription(const QString& location) {
    // The address lands in a double-quoted attribute, where a bare ampersand or quote would break
    // the XML: "a=1&b=2" is written as "a=1&amp;b=2".
    const QString address = location.toHtmlEscaped();
    const QString ns = QString::fromLatin1(demo::kServiceNs);
    // Both values go in through one arg() call, which does not search the inserted texts for
    // markers, so a "%20" in the address stays as it is. toUtf8() agrees with the encoding the XML
    // declaration names.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:xs="http://www.w3.org/2001/XMLSchema"
  xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="%1"
  name="IDUVORuvozuservice" targetNamespace="%1">
  <message name="PrepareResponse0Request">
    <part name="ARequest" type="xs:string"/>
  </message>
  <message name="PrepareResponse0Response">
    <part name="return" type="xs:string"/>
  </message>
  <portType name="DUVORuvozu">
    <operation name="PrepareResponse">
      <input message="tns:PrepareResponse0Request"/>
      <output message="tns:PrepareResponse0Response"/>
    </operation>
  </portType>
  <binding name="DUVORuvozubinding" type="tns:DUVORuvozu">
    <soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="PrepareResponse">
      <soap:operation soapAction="%1#PrepareResponse" style="rpc"/>
      <input>
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="%1"/>
      </input>
      <output>
        <soap:body use="encoded" encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" namespace="%1"/>
      </output>
    </operation>
  </binding>
  <service name="DUVORuvozuservice">
    <port name="DUVORuvozuPort" binding="tns:DUVORuvozubinding">
      <soap:address location="%2"/>
    </port>
  </service>
</definitions>
)")
        .arg(ns, address)
        .toUtf8();
}

} // namespace qev::mock
