#pragma once
// The test camera: a "Directory Browse" camera on a disk: port over a copy
// of the fixture folder (DCIM/100TEST/IMG_0001.JPG, DCIM/101TEST/IMG_0001.JPG,
// DCIM/101TEST/IMG_0002.PNG and a text file), named through
// CORVALA_EXTRA_CAMERAS for the life of the object.

#include <filesystem>
#include <string>

#include "testing/scoped_env.h"
#include "testing/test_support.h"

class CTestCameraFolder {
 public:
  CTestCameraFolder(const std::filesystem::path& fixture, const std::string& name = "Test Camera")
      : m_folder(corvala::testing::MakeTempDir("camera")),
        m_env("CORVALA_EXTRA_CAMERAS", name + "=Directory Browse@disk:" + m_folder.string()),
        m_name(name) {
    std::filesystem::copy(fixture, m_folder, std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path& Folder() const { return m_folder; }
  const std::string& Name() const { return m_name; }
  std::string DeviceId() const { return "Directory Browse@disk:" + m_folder.string(); }

 private:
  std::filesystem::path m_folder;
  corvala::testing::CScopedEnv m_env;
  std::string m_name;
};
