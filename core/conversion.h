// The conversion action that every convert button runs for its conversion row. It reaches the
// window holding the row only through the two edit-box operations of core/edit_boxes.h, so it
// runs the same against a live window and against a plain table in a test.
#pragma once

#include <string_view>

#include "core/edit_boxes.h"
#include "core/link.h"
#include "core/text.h"

namespace core {

// A source edit box, a convert button and a result edit box of one window, bound to one template.
struct ConversionRow {
    std::string_view sourceBox;
    std::string_view button;
    std::string_view resultBox;
    const LinkTemplate& link;
};

// Empties the row's result box, reads its source box, composes the link and writes it into the
// result box. Nothing else: the source box and the focus stay as they were.
void convert(const ConversionRow& row, EditBoxes& boxes);

// The clicked handler of the row's convert button, for the window that holds the row.
inline auto conversionAction(const ConversionRow& row) {
    return [&row](EditBoxes& boxes) { convert(row, boxes); };
}

}  // namespace core
