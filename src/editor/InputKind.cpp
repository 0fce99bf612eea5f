#include "editor/InputKind.h"

namespace qev::editor {

InputKind inputKindOf(const schema::Element& field) {
    const schema::Type type = field.dataType();
    if (!type.enumerationValuesInEffect().isEmpty())
        return InputKind::ComboBox;
    if (field.maxOccurs() == QLatin1String("unbounded"))
        return InputKind::Memo;
    // A derived type without values to choose from is edited as the built-in type it comes from.
    const QString typeName = type.isDerived() ? type.builtInBaseName() : type.name();
    if (typeName == QLatin1String("date"))
        return InputKind::DatePicker;
    return InputKind::EditBox;
}

} // namespace qev::editor
