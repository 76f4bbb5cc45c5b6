#pragma once
// The icons of the shell namespace's items in the small system image list:
// theme icons for the Desktop, the roots (documents, computer, home,
// internet) and the drives by kind, the file or folder icons of items with
// a path; and the overlay images of shared (1) and linked (2) items.
//
// UI thread only.

// Makes these the namespace's icon source (SHGetFileInfo).
void InstallShellIcons();
// The system image list's indexes of the two overlay images.
int GetShellShareOverlayIndex();
int GetShellLinkOverlayIndex();
