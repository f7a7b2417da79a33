// The four control kinds as widgets: how each one is built from its control entry and how the
// two label kinds draw themselves. Push buttons are the toolkit's own; the edit box is ours
// (edit_box.h says why).
#pragma once

#include <QWidget>

#include "winlayer/scale.h"
#include "winlayer/window_template.h"

namespace winlayer::qt {

// Lets screen readers see labels and edit boxes as what they are; once, as the toolkit starts.
void announceControlsToScreenReaders();

// A new control of the entry's kind, placed and sized in `window`'s client area at its scale.
QWidget* createControl(const ControlEntry& entry, Scale scale, QWidget* window);

}  // namespace winlayer::qt
