#pragma once
// CMediaPropertyInfoSheet ("Media Properties", 12677): one media's File
// Information, Photo Details, Caption and Detail Metadata pages, in that
// order, with OK and Cancel. Each page fills itself the first time it is
// shown. Only the Caption page can change anything: after OK the caller
// runs ApplyChanges, which writes the caption, film roll and description
// texts that differ from what the page first showed (nothing for a page
// never shown or left as it was).
//
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/property_sheet.h"

class CEdit;
class CMediaLibrary;

constexpr UINT IDD_MEDIA_FILE_INFORMATION = 262;
constexpr UINT IDD_MEDIA_CAPTION = 263;
constexpr UINT IDD_MEDIA_BRIEF_META = 264;
constexpr UINT IDD_MEDIA_COMPLETE_META = 265;
constexpr UINT IDC_META_TEXT = 1278;

// What the Caption page needs of the application when it writes.
class IMediaPropertyHost {
 public:
  virtual ~IMediaPropertyHost() = default;
  // The trees follow a changed field of the media.
  virtual void RefreshTreeAfterFieldChange(int /*field*/, std::int32_t /*media*/) {}
  // A new tag value goes into the tag tree.
  virtual void InsertTagTreeValue(int /*field*/, int /*value*/) {}
  // The tag icon cache shows the field's value again (and redraws).
  virtual void ShowTagField(int /*field*/, int /*value*/) {}
};

// One page: the media it shows and one box per field.
class CMediaPropertyPage : public CPropertyPage {
 public:
  CMediaPropertyPage(UINT templateId, std::string_view title, CMediaLibrary* library);
  ~CMediaPropertyPage() override;
  void SetMedia(std::int32_t id) { m_media = id; }
  std::int32_t GetMedia() const { return m_media; }
  // The box of a control id (null when absent or not made yet).
  CEdit* GetBox(UINT id) const;

 protected:
  struct BoxSpec {
    UINT id;
    const char* label;
    bool editable;
    bool multiline;
  };
  // Labels and boxes, one row each, from the top.
  void MakeBoxes(const std::vector<BoxSpec>& boxes);
  std::string FieldText(int field, int form) const;

  CMediaLibrary* m_library;
  std::int32_t m_media = -1;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  std::vector<std::pair<UINT, CEdit*>> m_boxes;
};

class CMediaFileInformationPage : public CMediaPropertyPage {
 public:
  explicit CMediaFileInformationPage(CMediaLibrary* library);

 protected:
  BOOL OnInitDialog() override;
};

class CMediaBriefMetaPage : public CMediaPropertyPage {
 public:
  explicit CMediaBriefMetaPage(CMediaLibrary* library);

 protected:
  BOOL OnInitDialog() override;
};

class CMediaCaptionPage : public CMediaPropertyPage {
 public:
  enum Text { kCaption = 0, kTime = 1, kFilmRoll = 2, kDescription = 3 };

  explicit CMediaCaptionPage(CMediaLibrary* library);

  // Takes the edits' texts as the current ones (the sheet does it when OK
  // is pressed, before the windows go).
  void ReadCurrentTexts();
  // Writes the texts that changed; false when a new film roll value could
  // not be added (the media keeps the film roll it had).
  bool ApplyChanges(IMediaPropertyHost& host);
  // The film roll rule: the normalised text's value of the field (added
  // when new) becomes the media's; an empty text clears it. False when a
  // new value could not be added: nothing changes then.
  bool SetTagFieldText(int field, const std::string& text, IMediaPropertyHost& host);

  const std::string& GetCurrent(Text text) const { return m_current[text]; }
  const std::string& GetFirstShown(Text text) const { return m_first[text]; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void SetTextField(int field, const std::string& text, IMediaPropertyHost& host);

  std::array<std::string, 4> m_current;
  std::array<std::string, 4> m_first;
};

class CMediaCompleteMetaPage : public CMediaPropertyPage {
 public:
  explicit CMediaCompleteMetaPage(CMediaLibrary* library);
  const std::string& GetShownText() const { return m_text; }
  // The Exif text of a JPEG picture ("" for other media or without Exif),
  // bounded to `limit` bytes without splitting a UTF-8 sequence.
  static std::string ReadExifText(CMediaLibrary& library, std::int32_t id, std::size_t limit);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::string m_text;
};

class CMediaPropertyInfoSheet : public CPropertySheet {
 public:
  CMediaPropertyInfoSheet(std::string_view caption, CMediaLibrary* library, std::int32_t media, int firstPage = 0);
  ~CMediaPropertyInfoSheet() override;

  CMediaFileInformationPage& GetFileInformationPage() { return m_fileInfo; }
  CMediaBriefMetaPage& GetBriefMetaPage() { return m_brief; }
  CMediaCaptionPage& GetCaptionPage() { return m_caption; }
  CMediaCompleteMetaPage& GetCompleteMetaPage() { return m_complete; }

 protected:
  void OnOK() override;

 private:
  void AddPages(std::int32_t media);

  CMediaBriefMetaPage m_brief;
  CMediaCaptionPage m_caption;
  CMediaCompleteMetaPage m_complete;
  CMediaFileInformationPage m_fileInfo;
};

// The media pane's Properties: the sheet for the media, then (after OK) the
// Caption page's changes. IDOK or IDCANCEL.
INT_PTR ShowMediaProperties(CMediaLibrary& library, std::int32_t media, IMediaPropertyHost& host,
                            CWindow* parent = nullptr);
