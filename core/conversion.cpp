#include "core/conversion.h"

namespace core {

void convert(const ConversionRow& row, EditBoxes& boxes) {
    // Emptied first: when memory runs out while the box is read, the link composed or written,
    // the run-time error report comes up over the window, and a result box still showing the link
    // of an earlier source would pass for the answer to this one.
    boxes.writeContent(row.resultBox, nullptr);
    Text link = composeLink(row.link, boxes.readContent(row.sourceBox).get());
    boxes.writeContent(row.resultBox, link.get());
}

}  // namespace core
