/*
 * Copies captured pictures into a folder under names not yet taken there and registers the copies
 * with the media library as one batch. A picture that cannot be copied is noted in the result and
 * the loop goes on, so one bad file does not end the import.
 */
#include "capture/camera/captured_import.h"

#include <filesystem>
#include <system_error>

#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace {

constexpr unsigned kImportCopyFailedText = 24499;

}  // namespace

std::string UniqueImportCopyName(const std::string& folder, const std::string& fileName) {
  const std::filesystem::path base(folder);
  std::error_code error;
  std::filesystem::path candidate = base / fileName;
  if (!std::filesystem::exists(candidate, error)) return candidate.string();
  const std::filesystem::path name(fileName);
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  // With "a.jpg" and "a_2.jpg" in the folder, n = 2 is taken and n = 3 gives "a_3.jpg". An
  // existence test that fails with an error counts as a free name.
  for (int n = 2;; ++n) {
    candidate = base / (stem + "_" + std::to_string(n) + extension);
    if (!std::filesystem::exists(candidate, error)) return candidate.string();
  }
}

CapturedImportResult ImportCapturedPictures(const std::vector<std::string>& pictures, const std::string& folder,
                                            const std::string& filmRoll, CMediaLibrary* library,
                                            CProgressWindow* progress) {
  CapturedImportResult result;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) CreateFolderTree(folder);
  if (library) library->BeginAddBatch(filmRoll.empty() ? nullptr : filmRoll.c_str(), nullptr, nullptr, 0);
  const DWORD total = static_cast<DWORD>(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string& picture = pictures[i];
    // The name is chosen just before each copy, so copies made earlier in this run count as taken:
    // "x/a.jpg" and "y/a.jpg" arrive as "a.jpg" and "a_2.jpg".
    const std::string target = UniqueImportCopyName(folder, std::filesystem::path(picture).filename().string());
    std::error_code copyError;
    const bool copied = std::filesystem::copy_file(picture, target, std::filesystem::copy_options::none, copyError);
    if (copied && !copyError) {
      result.copied.push_back(target);
      if (library) {
        CMediaLibrary::CAddMediaArgs args;
        args.path = target;
        args.insertNow = true;
        args.makeLargeThumbnail = true;
        library->AddMedia(args);
      }
    } else {
      std::filesystem::remove(target, copyError);
      result.failed.push_back(picture);
    }
    // Failed pictures count here too, so the bar reaches the total whatever the outcome.
    if (progress) progress->SetPos(static_cast<DWORD>(i + 1), total);
  }
  if (library) {
    library->EndAddBatch();
    library->Flush();
  }
  return result;
}

std::string FormatCapturedImportFailure(const std::string& list) {
  return FillPlaceholders(LoadResString(kImportCopyFailedText), {list});
}
