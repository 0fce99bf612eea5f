#include "platform/core/Prompter.h"

#include <cstdio>

namespace qev {
namespace {

class SilentPrompter final : public Prompter {
public:
    void showError(const QString& message) override {
        std::fprintf(stderr, "error: %s\n", qUtf8Printable(message));
    }
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    std::optional<QString> askOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askSaveFile(const FileDialogRequest&) override { return std::nullopt; }
};

SilentPrompter& silent() {
    static SilentPrompter instance;
    return instance;
}

Prompter* installed = nullptr;

} // namespace

Prompter::~Prompter() = default;

Prompter& Prompter::current() {
    return installed ? *installed : silent();
}

void Prompter::install(Prompter* prompter) {
    installed = prompter;
}

} // namespace qev
