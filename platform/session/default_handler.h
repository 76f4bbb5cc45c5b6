#pragma once
// Opening a file or an address with the desktop's default handler (the
// help page in the browser, a document in its program).
//
// A native path ("/x/help.html") or an address with a scheme
// ("https://...", "file:///...") is handed to the desktop (Qt's desktop
// services, which use the desktop's opener such as xdg-open). Tests put an
// opener of their own in place and record what would have opened.
//
// UI thread; needs a QGuiApplication for the real opener.

#include <functional>
#include <string>

// The address a path or address is opened as: an address with a scheme is
// kept, a path becomes a file:// address.
std::string DefaultHandlerAddress(const std::string& pathOrAddress);

// Opens it; false when nothing could take it (an empty text, no desktop).
bool OpenWithDefaultHandler(const std::string& pathOrAddress);

// Replaces the opener (it gets the address); an empty function restores
// the desktop's. Returns the one that was set.
using DefaultHandlerOpener = std::function<bool(const std::string& address)>;
DefaultHandlerOpener SetDefaultHandlerOpener(DefaultHandlerOpener opener);
