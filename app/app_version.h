#pragma once
// The program's version: the project version of the build (CMake's
// PROJECT_VERSION), as `corvala --version` prints it and About shows it.

const char* GetProgramVersion();
