/*
 * Hands out the version text that the CORVALA_VERSION macro fixes at compile time.
 */
#include "app/app_version.h"

const char* GetProgramVersion() { return CORVALA_VERSION; }
