// The shared layouts of the game-object families whose code is not built yet: including their
// headers here compiles their static_asserts (offsets, sizes, slot numbers) with every build.
#include "game/creatures/creature_layout.h"
#include "game/screens/panel_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_widgets/widget_layout.h"
