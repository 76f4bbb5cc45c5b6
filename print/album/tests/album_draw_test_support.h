/*
 * Gives album tests a host with a real library in a temporary folder, and helpers to make and read
 * plain-coloured pictures. A test adds pictures through AlbumFixtureHost, draws with the host,
 * then compares PixelAt results with expected colours through Near.
 */
#pragma once
// Album drawing fixtures: a library of solid-colour pictures in the private
// test folder, a program folder, and a host over both.

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "print/album/album_host.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace album_test {

// A JPEG of one colour.
inline bool WriteSolidJpeg(const std::string& path, int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image.save(QString::fromStdString(path), "JPEG", 95);
}

class AlbumFixtureHost : public IAlbumHost {
 public:
  // The library is made from m_folder, so m_folder must stay declared before m_library; that order
  // also destroys the library before the folder object.
  AlbumFixtureHost() : m_library(m_folder.Make()), m_program(corvala::testing::MakeTempDir("program")) {
    if (m_library) m_library->SetFilter(0);
    std::filesystem::create_directories(m_program / "Template");
  }

  // A picture file added to the library; its media id.
  std::int32_t AddPicture(const std::string& name, int width, int height, QColor colour) {
    // Returns -1 when the file cannot be written. The library must have been made, as it is used
    // here without a test. Sizes are stored in 16 bits, so keep them below 65536.
    const std::string path = m_folder.Media(name);
    if (!WriteSolidJpeg(path, width, height, colour)) return -1;
    CMediaFileInfo info(path);
    info.m_width = static_cast<std::uint16_t>(width);
    info.m_height = static_cast<std::uint16_t>(height);
    const int index = m_library->GetMediaTable()->AddRecord(kMediaKindPicture, info, nullptr);
    // The tree is rebuilt after the record is added, so that it is built with the new picture in
    // the table.
    m_library->GetMediaTree()->Rebuild();
    return index;
  }
  std::string ProgramPath(const std::string& relative) const { return (m_program / relative).string(); }
  std::string MediaPath(const std::string& name) const { return m_folder.Media(name); }

  CAlbumTemplateSet* GetAlbumConfig() override { return nullptr; }
  int GetCurrentProjectType() override { return kProjectTypePrint; }
  std::string GetModuleFilePath(const std::string& relative) override {
    // Joining an empty name would add a trailing separator to the folder, hence the separate case.
    return relative.empty() ? m_program.string() : (m_program / relative).string();
  }
  std::string GetUIFolder() override { return (m_program / "UI").string(); }
  CMediaLibrary* GetMediaLibrary() override { return m_library.get(); }
  CTagIconCache* GetTagIconCache() override { return m_icons; }
  // The host keeps only the pointer and does not delete it; the test owns the cache.
  void SetTagIconCache(CTagIconCache* icons) { m_icons = icons; }

 private:
  CTagIconCache* m_icons = nullptr;
  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
  std::filesystem::path m_program;
};

inline std::unique_ptr<CImageBuffer> SolidImage(int w, int h, DWORD rgb) {
  const RgbChannels c{static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF)};
  return CImageBufferFilled(w, h, 32, &c);
}

inline DWORD PixelAt(CImageBuffer& image, int x, int y) {
  // Pixels hold blue first: bytes 0x56, 0x34, 0x12 read as 0x123456.
  const BYTE* p = image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  return (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
}

// Within `tolerance` per channel (JPEG pictures are not exact).
inline bool Near(DWORD a, DWORD b, int tolerance = 6) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > tolerance || y - x > tolerance) return false;
  }
  return true;
}

}  // namespace album_test
