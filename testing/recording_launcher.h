#pragma once
// A desktop launcher for tests: records each path it is asked to open,
// opens nothing and answers that the opening succeeded.

#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"

class CRecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string&) override {
    opened.push_back(path);
    return kShellOpenOk;
  }
  bool ShowInFolder(const std::string&) override { return true; }

  std::vector<std::string> opened;
};
