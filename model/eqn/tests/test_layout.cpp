// Box layout and the draw list.
#include <gtest/gtest.h>

#include "eqn_fixture.h"
