#include "app/frame/tests/program_e2e_resources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_app.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"

ProgramResources ReadProgramResources() {
  ProgramResources resources;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) resources.residentKb = std::strtol(line.c_str() + 6, nullptr, 10);
  }
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  // The iterator's own descriptor is counted too.
  if (!error) resources.openDescriptors = count > 0 ? count - 1 : 0;
  return resources;
}

void PrintProgramResources(CMainApp& app) {
  const ProgramResources resources = ReadProgramResources();
  CMediaLibrary* library = app.GetMediaLibrary();
  std::printf("resources rss %ld fds %d media %d\n", resources.residentKb, resources.openDescriptors,
              library ? library->GetMediaTable()->GetRecordCount() : -1);
}
