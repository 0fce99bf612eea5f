#include "editor/InputKind.h"

namespace qev::editor {

InputKind inputKindOf(const schema::Element& field) {
    const schema::Type type = field.dataType();
    if (type.isDerived())
        return InputKind::ComboBox;
    if (field.maxOccurs() == QLatin1String("unbounded"))
        return InputKind::Memo;
    if (type.name() == QLatin1String("date"))
        return InputKind::DatePicker;
    return InputKind::EditBox;
}

} // namespace qev::editor
