/*
 * Keeps one optional layer per origin in an array indexed by the enum's value. The enum runs from
 * nearest to farthest, so walking the array from the start gives precedence; reordering the enum
 * would change which value wins.
 */
#include "variables/VariableSources.h"

namespace qev::variables {

void VariableSources::setLayer(std::shared_ptr<const VariableLayer> layer) {
    // The index is read before the pointer is moved away. The layer must not be null.
    const auto at = static_cast<std::size_t>(layer->origin());
    layers_[at] = std::move(layer);
}

void VariableSources::clearLayer(ValueOrigin origin) {
    layers_[static_cast<std::size_t>(origin)].reset();
}

const VariableLayer* VariableSources::layer(ValueOrigin origin) const {
    return layers_[static_cast<std::size_t>(origin)].get();
}

FoundValue VariableSources::find(const QString& name) const {
    for (const auto& layer : layers_) {
        if (!layer)
            continue;
        // An empty text still counts as found and hides farther layers.
        if (const VariableValue* value = layer->find(name))
            return {value, layer.get()};
    }
    return {};
}

QDateTime VariableSources::now() const {
    return clock_ ? *clock_ : QDateTime::currentDateTime();
}

// Values hidden by a nearer layer are included too.
QStringList VariableSources::secretValues() const {
    QStringList secrets;
    for (const auto& layer : layers_) {
        if (!layer)
            continue;
        for (const QString& name : layer->names()) {
            const VariableValue* value = layer->find(name);
            if (value->secret && !value->text.isEmpty() && !secrets.contains(value->text))
                secrets.append(value->text);
        }
    }
    return secrets;
}

} // namespace qev::variables
