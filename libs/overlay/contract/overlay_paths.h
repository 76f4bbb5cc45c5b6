#pragma once
// Where the server's files are: the help file beside the module (its path
// with the extension ".HLP"), and the filter profile file in the user's
// data folder, "$XDG_DATA_HOME/Brannock/Orlenth/orlenth.PRF" (XDG_DATA_HOME
// unset or relative: "$HOME/.local/share"), since the program's own
// folders are read-only.

#include <string>

namespace overlay {

std::string HelpFilePath(const std::string& modulePath);
std::string ProfileFilePath();

}  // namespace overlay
