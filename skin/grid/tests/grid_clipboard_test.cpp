#include "skin/grid/tests/grid_test_support.h"
