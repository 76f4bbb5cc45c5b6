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

// "resources rss KB fds N media M helpers KB".
void PrintProgramResources(CMainApp& app);
