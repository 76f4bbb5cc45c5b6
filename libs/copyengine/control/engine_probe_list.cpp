// The engine classes the copy control probes, in their fixed order. Each
// engine joins this list, at its place, when it is built; until then the
// control refuses every source.
#include "libs/copyengine/control/tamsik_control.h"

std::vector<CopyEngineMaker> TamsikEngineProbeList() { return {}; }
