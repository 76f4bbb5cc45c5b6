/*
 * Wraps a file system image in COM calls: it checks the arguments, converts BSTR paths to UTF-8
 * and turns the image's answers into HRESULTs. Init has to succeed first, since the other calls
 * here answer E_FAIL without an image. Folders, files and extents then gather in that image until
 * BuildFileSystem or WriteFileSystem lays it out.
 */
#include "components/discdevices/image_control.h"

#include <vector>

#include "platform/com/com_ptr.h"

namespace {

// The largest structure area a caller may ask for (sectors 0-1,023).
constexpr ULONG kMaxFileSystemBytes = 2u << 20;
// WriteFileSystem lays the structures out in this many sectors at most.
constexpr ULONG kWrittenSectors = 1024;

}  // namespace

CImageControl::CImageControl() = default;
CImageControl::~CImageControl() = default;

HRESULT CImageControl::Init(ULONG fileSystem, BSTR volumeLabel, ULONG sectors) {
  CFileSystemImage::Kind kind;
  switch (fileSystem) {
    case kImageUdf102Iso:
    case kImageUdf102IsoAlt:
      kind = CFileSystemImage::Kind::kUdf102Iso;
      break;
    case kImageUdf200A:
    case kImageUdf200B:
    case kImageUdf200C:
      kind = CFileSystemImage::Kind::kUdf200;
      break;
    default:
      return E_INVALIDARG;
  }
  // A second Init drops the earlier tree, but an unknown code returns before this line and leaves
  // it in place.
  m_image = std::make_unique<CFileSystemImage>(kind, volumeLabel ? BstrToUtf8(volumeLabel) : std::string(), sectors);
  return S_OK;
}

HRESULT CImageControl::AddDirectory(BSTR discPath) {
  if (!m_image) return E_FAIL;
  if (!discPath) return E_INVALIDARG;
  return m_image->AddDirectory(BstrToUtf8(discPath)) ? S_OK : E_INVALIDARG;
}

HRESULT CImageControl::AddFile(BSTR discPath, ULONG) {
  if (!m_image) return E_FAIL;
  if (!discPath) return E_INVALIDARG;
  return m_image->AddFile(BstrToUtf8(discPath)) ? S_OK : E_INVALIDARG;
}

HRESULT CImageControl::SetFileExtent(BSTR discPath, ULONG count, const DiscFileExtent* extents) {
  if (!m_image) return E_FAIL;
  // A null array is accepted when `count` is 0.
  if (!discPath || (count > 0 && !extents)) return E_INVALIDARG;
  return m_image->SetFileExtents(BstrToUtf8(discPath), extents, count) ? S_OK : E_INVALIDARG;
}

HRESULT CImageControl::BuildFileSystem(BYTE* buffer, ULONG bytes) {
  if (!m_image) return E_FAIL;
  if (!buffer || bytes == 0 || bytes % 2048 != 0 || bytes > kMaxFileSystemBytes) return E_INVALIDARG;
  // Laid out in a buffer of its own, so the caller's stays untouched when Build fails.
  std::vector<std::uint8_t> image(bytes, 0);
  if (m_image->Build(image) == 0) return E_FAIL;  // the structures do not fit below the data
  std::copy(image.begin(), image.end(), buffer);
  return S_OK;
}

HRESULT CImageControl::WriteFileSystem(IUnknown* writer) {
  if (!m_image) return E_FAIL;
  if (!writer) return E_POINTER;
  CComPtr<IDeviceWriter> device;
  if (FAILED(writer->QueryInterface(IID_IDeviceWriter, reinterpret_cast<void**>(&device.p))) || !device) {
    CComPtr<IDeviceWriter2> second;
    if (FAILED(writer->QueryInterface(IID_IDeviceWriter2, reinterpret_cast<void**>(&second.p))) || !second) {
      return E_NOINTERFACE;
    }
    // Both interfaces share one layout.
    device.Attach(reinterpret_cast<IDeviceWriter*>(second.Detach()));
  }
  std::vector<std::uint8_t> image(std::size_t{kWrittenSectors} * 2048, 0);
  const std::uint32_t used = m_image->Build(image);
  if (used == 0) return E_FAIL;
  // Only the used sectors are written, from sector 0; at most 1024 * 2048 bytes, which fits the
  // 32-bit size.
  return device->WriteSectors(0, used * 2048, image.data());
}
