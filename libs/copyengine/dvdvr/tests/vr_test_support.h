#pragma once
// What the manager tests share: parsing a built volume and reading back what
// a manager wrote.

#include <gtest/gtest.h>

#include <memory>

#include "libs/copyengine/dvdvr/tests/vr_fixture.h"
#include "libs/copyengine/dvdvr/vr_manager.h"

inline std::unique_ptr<CVrManager> ParseVolume(const vrfx::Volume& volume) {
  const vrfx::Built built = vrfx::Build(volume);
  auto manager = std::make_unique<CVrManager>();
  EXPECT_EQ(manager->Parse(built.bytes.data(), built.bytes.size()), 1);
  return manager;
}

// Parses the file a manager serialized, trimmed of its sector padding.
inline std::unique_ptr<CVrManager> ReadBack(const CVrManager& written) {
  auto again = std::make_unique<CVrManager>();
  const VrBytes& image = written.GetFileImage();
  EXPECT_EQ(image.size() % 2048, 0u);
  EXPECT_EQ(again->Parse(image.data(), image.size()), 1);
  return again;
}
