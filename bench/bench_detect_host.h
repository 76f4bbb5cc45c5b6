// The detection manager's host of the benchmarks that run a watched folder
// under a main window of their own: the user data folder and its excluded
// media list.

#pragma once

#include <filesystem>
#include <string>

#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_host.h"

class CBenchDetectHost : public IMediaDetectHost {
 public:
  explicit CBenchDetectHost(const std::filesystem::path& data)
      : m_data(data.string()), excluded((data / "BlackList.cfg").string()) {}
  HWND GetMainWindow() const override { return hwnd; }
  std::string GetUserDataFolder() const override { return m_data; }
  CExcludedMediaList* GetExcludedList() const override { return &excluded; }

  HWND hwnd = nullptr;

 private:
  std::string m_data;

 public:
  mutable CExcludedMediaList excluded;
};
