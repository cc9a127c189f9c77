// The render object of the game application (its table's render-object factory entry).
#pragma once

#include "guest.h"

// The code address of the factory (result SharedPtr, application), made once per loaded library.
u32 render_object_factory_address();
