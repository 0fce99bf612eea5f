/*
 * Registers the DUVORuvozu interface and supplies the proxy that turns its method calls into
 * invocations. registerQevPortalIntf() must run before the first call, because the proxy looks up
 * the interface by its iid each time and uses the entry it finds.
 */
#include "service/QevPortalIntf.h"

#include "platform/soap/Rio.h"

namespace qev::service {
namespace {

class DUVORuvozuProxy final : public soap::InvokableProxy, public DUVORuvozu {
public:
    explicit DUVORuvozuProxy(soap::Invoker& invoker) : invoker_(invoker) {}

    soap::IInvokable* asInterface() override { return this; }
    // The proxy keeps no count of its own: references to the interface are counted on the invoker.
    int addRef() noexcept override { return invoker_.addRefInvoker(); }
    int release() noexcept override { return invoker_.releaseInvoker(); }

    QString PrepareResponse(const QString& ARequest) override {
        const auto* info = soap::InvokableRegistry::instance().find(iid());
        // The 0 is the position of PrepareResponse in info.methods; both variants use it, so that
        // entry must stay first.
        return invoker_.invoke(*info, 0, {ARequest});
    }

    QByteArray PrepareResponseUtf8(const QString& ARequest) override {
        const auto* info = soap::InvokableRegistry::instance().find(iid());
        return invoker_.invokeUtf8(*info, 0, {ARequest});
    }

private:
    soap::Invoker& invoker_;
};

} // namespace

void registerQevPortalIntf() {
    soap::InterfaceInfo info;
    info.name = QStringLiteral("DUVORuvozu");
    info.unitName = QStringLiteral("UQEVPortalIntf");
    info.iid = DUVORuvozu::iid();
    info.methods = {soap::MethodInfo{QStringLiteral("PrepareResponse"), {QStringLiteral("ARequest")}, {}}};
    info.proxyFactory = [](soap::Invoker& invoker) -> std::unique_ptr<soap::InvokableProxy> {
        return std::make_unique<DUVORuvozuProxy>(invoker);
    };
    soap::InvokableRegistry::instance().registerInterface(std::move(info));
}

} // namespace qev::service
