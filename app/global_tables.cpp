/*
 * Fills the process-wide tables during static initialisation and classes file names for MPV discs
 * by looking their extension up in the header's tables.
 */
#include "app/global_tables.h"

#include "imaging/core/windows_version.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"

namespace corvala::globals {

const CLIPFORMAT CorvalaCollectionFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat("CorvalaCollection"));
const CLIPFORMAT QuillonStoryFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat("QuillonStory"));
const CLIPFORMAT QuillonAlbumFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat("QuillonAlbum"));

std::string SelectedSpeedText;

const int WindowsVersionKind = GetWindowsVersionKind();

const std::array<CCpuInfo, 8> CpuInfoObjects{};

namespace {

// Compares exactly, so the caller must pass the extension already in upper case.
bool Holds(std::span<const std::string_view> extensions, std::string_view upper) {
  for (const std::string_view extension : extensions) {
    if (extension == upper) return true;
  }
  return false;
}

}  // namespace

int GetMpvKindClass(std::string_view fileName) {
  const std::string_view name = PathFileName(fileName);
  const std::size_t dot = name.rfind('.');
  // Without this check npos + 1 would wrap to 0 and the whole name would count as its extension: a
  // file named "mp3" would get class 1 instead of 3.
  if (dot == std::string_view::npos) return kMpvOtherClass;
  const std::string upper = ToUpperAscii(name.substr(dot + 1));
  for (const MpvKindTable& table : MpvKindExtensions) {
    if (Holds(table.extensions, upper)) return table.kindClass;
  }
  return kMpvOtherClass;
}

}  // namespace corvala::globals
