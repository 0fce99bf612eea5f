// Which input control a request field gets; generation and assembly decide it the same way.
#pragma once

#include "platform/schema/SchemaModel.h"

namespace qev::editor {

enum class InputKind { ComboBox, Memo, DatePicker, EditBox };

// The first rule that holds decides: a data type with enumeration values in effect gets a combo box,
// maxOccurs "unbounded" a memo, a data type named "date" (for a derived type: one that comes from the
// built-in date) a date picker, anything else an edit box.
InputKind inputKindOf(const schema::Element& field);

} // namespace qev::editor
