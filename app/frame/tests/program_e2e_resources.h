#pragma once
// What the program holds of the system at a moment of its run: its
// resident memory and its open file descriptors, read from /proc, and the
// library's record count; printed by the driver before it closes the
// window so that repeated runs can be compared.

class CMainApp;

struct ProgramResources {
  long residentKb = -1;
  int openDescriptors = -1;
  // The processes it started (the web view's helpers), together.
  long helpersResidentKb = -1;
};

ProgramResources ReadProgramResources();

// "resources rss KB fds N media M helpers KB". With CORVALA_DRIVER_MEDIA_LIST
// set, the library's media paths also go to that file, one a line, sorted.
void PrintProgramResources(CMainApp& app);

// The library's media paths, sorted, to `path` (nothing when it is empty).
void WriteMediaList(CMainApp& app, const char* path);
