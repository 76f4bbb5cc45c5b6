#pragma once
// CWizardSheet: the import options, a modal sheet of two pages over the
// settings record's MediaScan values. "File Type" (CImportOptionPage)
// holds a check box per file type, each owning one bit of one of the four
// type masks (the audio and document boxes show their bits but cannot be
// changed); "Import Limit" (CImportLimitOptionPage) holds the minimum
// sizes and duration below which files are skipped (the duration edit is
// disabled). Both pages edit one ImportOptions record that the sheet
// makes from the settings; the settings change only when the caller, on
// IDOK, calls ApplyImportOptions: the record is stored, the whole settings
// record saved and the limits handed to the library.
//
// Opened from the second page of the start-up wizard and, through the
// detection settings dialog's options hook, from the folder import.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/dialogs/property_sheet.h"

class CAppSettings;
class CEdit;
class CMediaLibrary;

// The nine import settings, in the settings record's order.
struct ImportOptions {
  std::int32_t PictureType = 0;
  std::int32_t VideoType = 0;
  std::int32_t AudioType = 0;
  std::int32_t DocumentType = 0;
  std::int32_t MinPictureWidth = 0;
  std::int32_t MinPictureHeight = 0;
  std::int32_t MinVideoWidth = 0;
  std::int32_t MinVideoHeight = 0;
  std::int32_t MinAudioDuration = 0;
};

// Dialog and control ids.
inline constexpr UINT IDD_IMPORT_FILE_TYPE = 269;
inline constexpr UINT IDD_IMPORT_LIMIT = 270;
inline constexpr UINT IDC_LIMIT_PICTURE_WIDTH = 1179;
inline constexpr UINT IDC_LIMIT_PICTURE_HEIGHT = 1339;
inline constexpr UINT IDC_LIMIT_VIDEO_WIDTH = 1337;
inline constexpr UINT IDC_LIMIT_VIDEO_HEIGHT = 1338;
inline constexpr UINT IDC_LIMIT_AUDIO_DURATION = 1336;

// Which mask a file-type box edits.
enum class ImportMask { kPicture, kVideo, kAudio, kDocument };
struct FileTypeBox {
  UINT control;
  const char* text;
  ImportMask mask;
  std::int32_t bit;
};
// The 24 boxes of the File Type page.
extern const std::array<FileTypeBox, 24> kFileTypeBoxes;

// The decimal value of the text's leading digits (an optional sign first),
// 0 for none, as atoi reads it.
std::int32_t ParseLeadingNumber(std::string_view text);

class CImportOptionPage : public CPropertyPage {
 public:
  CImportOptionPage();
  ~CImportOptionPage() override;
  void SetOptions(ImportOptions* options) { m_options = options; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::int32_t* MaskOf(ImportMask mask) const;
  // The left edge and width of the four groups (pictures, videos, audio,
  // documents).
  std::array<std::pair<int, int>, 4> PlaceGroups() const;
  ImportOptions* m_options = nullptr;
  std::array<std::unique_ptr<CWindow>, 28> m_controls;
};

class CImportLimitOptionPage : public CPropertyPage {
 public:
  CImportLimitOptionPage();
  ~CImportLimitOptionPage() override;
  void SetOptions(ImportOptions* options) { m_options = options; }
  CEdit* GetEdit(UINT control) const;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::int32_t* FieldOf(UINT control) const;
  ImportOptions* m_options = nullptr;
  std::array<std::unique_ptr<CEdit>, 5> m_edits;
  std::array<std::unique_ptr<CWindow>, 12> m_labels;
};

class CWizardSheet : public CPropertySheet {
 public:
  // The settings the sheet edits and saves, and the library that receives
  // the limits (null: none).
  CWizardSheet(std::string_view title, CAppSettings& settings, CMediaLibrary* library, int firstPage = 0);
  ~CWizardSheet() override;

  // Fills the record from the settings, adds both pages and hands the
  // current limits to the library.
  void Init();
  // Stores the record into the settings, saves the settings record and
  // hands the limits to the library.
  void ApplyImportOptions();

  const ImportOptions& GetOptions() const { return *m_options; }
  CImportOptionPage& GetFileTypePage() { return m_fileTypePage; }
  CImportLimitOptionPage& GetLimitPage() { return m_limitPage; }

 private:
  void LoadOptions();
  void StoreOptions();
  void HandLimitsToLibrary();

  CAppSettings& m_settings;
  CMediaLibrary* m_library;
  CImportOptionPage m_fileTypePage;
  CImportLimitOptionPage m_limitPage;
  std::unique_ptr<ImportOptions> m_options;
};
