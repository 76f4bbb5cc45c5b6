#pragma once
// The program's display title: the title of the main window, of About and
// of every message box the program shows, and the name of its settings key.
// One title everywhere, so that the user sees one program.

inline constexpr const char kAppTitle[] = "Tervel RodEdu Reriro";
