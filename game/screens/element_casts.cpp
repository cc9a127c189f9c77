// Checked casts of element references to the text and container element types, and the empty
// reference typed for text elements, as the screens' widget constructors use them.
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace screens;

// Empty reference typed for a text element (result pointer).
GUEST_FN(f_0006b874) {
    ref<SharedPtr>(r0) = empty_element(sp);
    return ret(r0);
}

// Checked cast to a text element (result, source reference).
GUEST_FN(f_0006b8fc) {
    ref<SharedPtr>(r0) = cast_element(ref<SharedPtr>(r1), UiType::Text, sp);
    return ret(r0);
}

// Checked cast to a container (result, source reference).
GUEST_FN(f_0006bd0c) {
    ref<SharedPtr>(r0) = cast_element(ref<SharedPtr>(r1), UiType::Container, sp);
    return ret(r0);
}
