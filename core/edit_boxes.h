// The edit boxes of one window as the core reaches them: by the control names the window gives
// them, whole contents in and out. A window of the window layer is one, a plain table in a test is
// another. This interface knows no links and no windows; the conversion action (conversion.h) is
// its one user in the core.
#pragma once

#include <string_view>

#include "core/text.h"

namespace core {

class EditBoxes {
public:
    // The box's whole content as a new text, or an absent text when the box is empty.
    virtual Text readContent(std::string_view box) const = 0;
    // Replaces the box's whole content with a copy of `text`; an absent text empties it.
    virtual void writeContent(std::string_view box, const char* text) = 0;

protected:
    ~EditBoxes() = default;
};

}  // namespace core
