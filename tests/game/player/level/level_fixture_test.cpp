// The fixture world's operations, shared with the entity tests (no tests of its own). The
// translated functions they call are declared by their own file's list, which comes first.
// clang-format off
#include "protos.h"
#include "protos/tests__game__entities__entity_fixture_test.cpp.h"
#include "../../entities/entity_fixture_test.cpp"
// clang-format on
