#include "browser/dialogs/clips/clip_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "platform/win/module_path.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kUnknown = 24368;
constexpr UINT kNone = 24376;
constexpr int kPackageSlotBits = 10;

std::string& PackageFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string FormatClipKilobytes(std::int64_t bytes) {
  const std::int64_t kilobytes = (bytes + 1023) / 1024;
  char text[32];
  std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(kilobytes));
  return text;
}

std::string FormatClipSourceLength(std::uint32_t ms) {
  const unsigned hours = ms / 3600000u;
  const unsigned rest = (ms / 1000u) % 3600u;
  const auto frames = static_cast<unsigned>(std::lround((ms % 1000u) * 25.0 / 1000.0));
  char text[48];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hours, rest / 60u, rest % 60u, frames);
  return text;
}

std::string PictureTypeName(int imageType) {
  switch (imageType) {
    case 0: return LoadSkinText(24367);
    case 1: return LoadSkinText(24369);
    case 4: return LoadSkinText(24373);
    case 5: return LoadSkinText(24374);
    case 16: return LoadSkinText(24372);
    case 17: return LoadSkinText(24370);
    case 18: return LoadSkinText(24371);
    default: return LoadSkinText(kUnknown);
  }
}

std::string VideoTypeName(int typeCode, int mpegVariant, bool isScene) {
  switch (typeCode) {
    case 256: {
      std::string name = mpegVariant == 1 ? LoadSkinText(24389) : mpegVariant == 2 ? LoadSkinText(24388)
                                                                                  : LoadSkinText(kUnknown);
      if (isScene) name += LoadSkinText(24387);
      return name;
    }
    case 257: return LoadSkinText(24385);
    case 258: return LoadSkinText(24391);
    case 289: return LoadSkinText(24390);
    default: return LoadSkinText(kUnknown);
  }
}

std::string AudioFormatName(int format) {
  switch (format) {
    case 1: return LoadSkinText(24380);
    case 2: return LoadSkinText(24383);
    case 3: return LoadSkinText(24384);
    default: return LoadSkinText(kUnknown);
  }
}

std::string AudioAttributesText(int sampleRate, int bitsPerSample, int channels) {
  char text[64];
  std::snprintf(text, sizeof text, "%dHz, %dBit, ", sampleRate, bitsPerSample);
  return text + LoadSkinText(channels == 1 ? 24381 : 24382);
}

std::string TitleKindName(int style) {
  if (style < 0) return LoadSkinText(kNone);
  if (style <= 17) return LoadSkinText(24377);
  if (style <= 25) return LoadSkinText(24378);
  return LoadSkinText(24379);
}

std::string EffectName(int type) {
  if (type < 0) return LoadSkinText(kNone);
  return LoadSkinText(24200 + static_cast<UINT>(type));
}

std::string TransitionName(int type) { return type < 0 ? std::string() : LoadSkinText(24300 + static_cast<UINT>(type)); }

void SetClipPackageFolder(std::string folder) { PackageFolder() = std::move(folder); }

std::unique_ptr<CBaseImage> LoadClipPackagePicture(const std::string& package, int slot) {
  if (slot < 0) return nullptr;
  const std::string folder = PackageFolder().empty() ? GetProgramFolder() + "/AlbumRes" : PackageFolder();
  // Opened for the one picture and closed again at once.
  CThumbnailCache cache(folder + "/" + package, false, false, kPackageSlotBits, true);
  CSmallThumbnailPayload payload;
  if (cache.Get(slot, payload) != 1) return nullptr;
  return std::move(payload.m_image);
}


bool WriteClipPackage(const std::string& basePath, const std::vector<const CBaseImage*>& pictures) {
  constexpr std::size_t kSlots = std::size_t{1} << kPackageSlotBits;
  if (pictures.size() > kSlots) return false;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(kThumbnailIndexOffset) + kSlots * 4, 0);
  std::memcpy(file.data(), kThumbnailFileHeader, sizeof kThumbnailFileHeader);
  const auto put32 = [&file](std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(252, pictures.size());
  put32(256, pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i] == nullptr) return false;
    CMemoryStream stream(nullptr, 4096);
    const std::int64_t bytes = WriteImageToStream(const_cast<CBaseImage*>(pictures[i]), stream);
    if (bytes <= 0 || file.size() + static_cast<std::size_t>(bytes) > 0x7FFFFFFF) return false;
    void* block = nullptr;
    stream.GetBuffer(&block);
    put32(static_cast<std::size_t>(kThumbnailIndexOffset) + i * 4, file.size());
    const auto* data = static_cast<const std::uint8_t*>(block);
    file.insert(file.end(), data, data + bytes);
  }
  std::FILE* out = std::fopen((basePath + ".tlb").c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}
