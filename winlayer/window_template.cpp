/*
 * Answers questions about a window template: default texts, which kinds take the focus, lookups by
 * name, which label captions an edit box, and the spoken name that follows from it.
 * findTemplateFault checks a whole template and returns its first fault as a message, or none.
 * Lookups return the first entry with a name; a name that appears twice is refused by
 * findTemplateFault. A caption counts only while both the box and its label are visible.
 */
#include "winlayer/window_template.h"

#include <algorithm>

#include "winlayer/picture.h"
#include "winlayer/text_rules.h"

namespace winlayer {
namespace {

// The switch names every enumerator; the final return is reached only by a value outside the enum,
// which findTemplateFault reports as an unknown kind.
bool isKnownKind(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::EditBox:
    case ControlKind::Label:
    case ControlKind::TransLabel:
        return true;
    }
    return false;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

// An edit box starts empty; a button or label whose template gives no text shows this one, as
// accessibleNameOf also assumes through value_or.
std::string_view defaultText(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button: return "按钮";
    case ControlKind::EditBox: return "";
    case ControlKind::Label: return "标签";
    case ControlKind::TransLabel: return "透明标签";
    }
    return "";
}

bool takesFocus(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::EditBox:
        return true;
    case ControlKind::Label:
    case ControlKind::TransLabel:
        return false;
    }
    // A value outside the enum never takes the focus.
    return false;
}

const ControlEntry* findControl(const WindowTemplate& window, std::string_view name) {
    const auto found = std::find_if(window.controls.begin(), window.controls.end(),
                                     [&](const ControlEntry& c) { return c.name == name; });
    return found == window.controls.end() ? nullptr : &*found;
}

const ControlEntry* captionOf(const WindowTemplate& window, const ControlEntry& box) {
    // A hidden box has no caption, nor does one whose caption names a missing or hidden control.
    if (box.caption.empty() || !box.visible) return nullptr;
    const ControlEntry* caption = findControl(window, box.caption);
    return caption && caption->visible ? caption : nullptr;
}

// The reverse of captionOf: the first visible box that names this label as its caption; a hidden
// label captions nothing.
const ControlEntry* captionedBy(const WindowTemplate& window, const ControlEntry& label) {
    if (!label.visible) return nullptr;
    const auto box = std::find_if(window.controls.begin(), window.controls.end(),
                                  [&](const ControlEntry& c) {
                                      return c.visible && !c.caption.empty() && c.caption == label.name;
                                  });
    return box == window.controls.end() ? nullptr : &*box;
}

std::string accessibleNameOf(const WindowTemplate& window, const ControlEntry& entry) {
    // An explicit accessible name wins; otherwise the caption's text, or its kind's default,
    // passed through spokenText; with no caption the name is empty.
    if (!entry.accessibleName.empty()) return entry.accessibleName;
    const ControlEntry* caption = captionOf(window, entry);
    if (!caption) return {};
    return spokenText(caption->text.value_or(defaultText(caption->kind)));
}

std::optional<std::string> findTemplateFault(const WindowTemplate& window) {
    // Every message starts with the title, e.g. `window "Main": control "ok" appears twice`.
    const std::string where = "window " + quoted(window.title) + ": ";
    if (window.outerWidth <= 0 || window.outerHeight <= 0) return where + "size is not positive";
    const auto& controls = window.controls;
    // Each control is checked alone here: kind, then size, then name.
    for (auto entry = controls.begin(); entry != controls.end(); ++entry) {
        const std::string control = where + "control " + quoted(entry->name);
        if (!isKnownKind(entry->kind)) return control + " is of an unknown kind";
        if (entry->place.width <= 0 || entry->place.height <= 0)
            return control + " has a size that is not positive";
        // Only earlier entries are searched, so a name used twice is reported at its second
        // occurrence.
        if (std::any_of(controls.begin(), entry,
                        [&](const ControlEntry& earlier) { return earlier.name == entry->name; }))
            return control + " appears twice";
    }
    // The first entry with the name; names are unique once the loop above has passed.
    const auto kindOf = [&](std::string_view name) -> std::optional<ControlKind> {
        auto found = std::find_if(controls.begin(), controls.end(),
                                  [&](const ControlEntry& c) { return c.name == name; });
        return found == controls.end() ? std::nullopt : std::optional(found->kind);
    };
    for (const ControlEntry& entry : controls) {
        if (entry.caption.empty()) continue;
        const std::string captioned = where + "caption of " + quoted(entry.name);
        // Only edit boxes may have captions, and each must name a label of either kind.
        if (entry.kind != ControlKind::EditBox) return captioned + ", which is no edit box";
        const auto kind = kindOf(entry.caption);
        if (!kind) return captioned + " names missing " + quoted(entry.caption);
        if (*kind != ControlKind::Label && *kind != ControlKind::TransLabel)
            return captioned + " names " + quoted(entry.caption) + ", which is no label";
    }
    // Each click must name a push button, and every box it names must exist and be an edit box.
    for (const ClickBinding& click : window.clicks) {
        const auto button = kindOf(click.button);
        if (!button) return where + "click bound to missing control " + quoted(click.button);
        if (*button != ControlKind::Button)
            return where + "click bound to " + quoted(click.button) + ", which is no push button";
        for (std::string_view box : click.editBoxes) {
            const auto kind = kindOf(box);
            if (!kind) return where + "click of " + quoted(click.button) + " names missing " + quoted(box);
            if (*kind != ControlKind::EditBox)
                return where + "click of " + quoted(click.button) + " names " + quoted(box) +
                       ", which is no edit box";
        }
    }
    // An empty picture means none; any other must decode.
    if (!window.picture.empty() && !decodePicture(window.picture))
        return where + "picture does not decode";
    return std::nullopt;
}

}  // namespace winlayer
