#pragma once
// The program's display title: the title of the main window, of About and
// of every message box the program shows, and the name of its settings key.
// One title everywhere, so that the user sees one program.

inline constexpr const char kAppTitle[] = "Tervel RodEdu Reriro";

// The string table's entry of the program's short name ("Corvala"): the
// name the media library takes and the title a printed grid page carries.
inline constexpr unsigned kAppNameStringId = 57344;
