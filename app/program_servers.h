#pragma once
// The in-process servers that ship beside the program (the stream
// recorder and its filters, the DVD authoring filter, the VBI decoder
// filter): start-up registers each one whose classes
// HKEY_CLASSES_ROOT lacks or finds under another path.

#include <string>

// Registers the servers found in `programFolder`; a server that is not
// there or refuses is left out (a trace says so). The number registered.
int RegisterProgramServers(const std::string& programFolder);
