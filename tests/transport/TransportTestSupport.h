// Shared pieces of the transport tests: log recording, SOAP answers and WSDL texts.
#pragma once

#include "transport/NxHTTPReqResp.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <string>
#include <vector>

namespace qev::test {

// One call of the log handler: its two flags as given, and its own copy of the bytes.
struct LogRecord {
    bool outbound;
    bool header;
    QByteArray data;
};

// Attaches an OnLog handler that keeps every record it is given.
inline void recordLog(transport::NxHTTPReqResp& node, std::vector<LogRecord>& records) {
    // The lambda holds records by reference, so the vector must live as long as the node can still
    // log.
    node.onLog = [&records](transport::NxHTTPReqResp&, bool outbound, bool header, QIODevice& st) {
        // readAll takes what lies between the stream's current position and its end, and leaves
        // the stream there.
        records.push_back({outbound, header, st.readAll()});
    };
}

// The text goes in unescaped, so a caller must pass valid XML content: "a &amp; b", not a bare
// ampersand. "answer" yields <return>answer</return>.
inline std::string soapEnvelope(const std::string& returnText) {
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
           "<return>" +
           returnText + "</return></NS1:PrepareResponseResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Only the fault string varies; the code is fixed to SOAP-ENV:Server. The string is inserted
// unescaped here too.
inline std::string soapFault(const std::string& faultString) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
           faultString + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A WSDL with the given services; each entry is (service, [(port, address or "" for none)]).
struct WsdlPort {
    std::string name;
    std::string address; // empty: the port has no soap:address
};
// An empty ports list gives a service element without any port.
struct WsdlService {
    std::string name;
    std::vector<WsdlPort> ports;
};

// All ports share the one binding, so soapAction applies to each of them. Names, addresses and the
// action are inserted as they are and must already be valid inside a quoted attribute.
inline std::string wsdlText(const std::vector<WsdlService>& services, const std::string& soapAction) {
    std::string s = "<?xml version=\"1.0\"?>"
                    "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
                    "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"urn:test\" "
                    "targetNamespace=\"urn:test\" name=\"DUVORuvozuservice\">"
                    "<portType name=\"DUVORuvozu\"><operation name=\"PrepareResponse\"/></portType>"
                    "<binding name=\"DUVORuvozubinding\" type=\"tns:DUVORuvozu\">"
                    "<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
                    "<operation name=\"PrepareResponse\"><soap:operation soapAction=\"" +
                    soapAction + "\" style=\"rpc\"/></operation></binding>";
    // Services and ports are written in the order of the vectors, and duplicates are kept, so a
    // test can control which comes first.
    for (const auto& service : services) {
        s += "<service name=\"" + service.name + "\">";
        for (const auto& port : service.ports) {
            s += "<port name=\"" + port.name + "\" binding=\"tns:DUVORuvozubinding\">";
            // With an empty address the port element is still written, but has no child: <port
            // name="P" binding="tns:DUVORuvozubinding"></port>.
            if (!port.address.empty())
                s += "<soap:address location=\"" + port.address + "\"/>";
            s += "</port>";
        }
        s += "</service>";
    }
    return s + "</definitions>";
}

} // namespace qev::test
