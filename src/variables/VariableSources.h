// The sources a text's placeholders are resolved against, nearest first: values taken in the run, the
// data row, --var, the environment, the suite's variables file; then the built-in values.
#pragma once

#include "variables/VariableLayer.h"

#include <QDateTime>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace qev::variables {

// A value found for a name, and where it came from.
struct FoundValue {
    const VariableValue* value = nullptr;
    const VariableLayer* layer = nullptr;
};

class VariableSources {
public:
    // Puts a layer in the place of its origin, replacing the one there. Layers are shared, never
    // changed once given: a run hands the same environment to every case at no cost.
    void setLayer(std::shared_ptr<const VariableLayer> layer);
    void clearLayer(ValueOrigin origin);
    const VariableLayer* layer(ValueOrigin origin) const;

    // The nearest value of a name, or an empty FoundValue.
    FoundValue find(const QString& name) const;

    // ${seq}: the number of this call in its run (1 unless set).
    void setSequence(qint64 sequence) { sequence_ = sequence; }
    qint64 sequence() const { return sequence_; }
    // ${now} and ${today}: the time read when a text is resolved, unless fixed here.
    void setClock(QDateTime fixed) { clock_ = std::move(fixed); }
    QDateTime now() const;

    // Every secret value of every layer (non-empty ones), for masking.
    QStringList secretValues() const;

private:
    std::array<std::shared_ptr<const VariableLayer>, kValueOriginCount> layers_;
    qint64 sequence_ = 1;
    std::optional<QDateTime> clock_;
};

} // namespace qev::variables
