#pragma once
// CSendMailOptionDlg: "Send file via E-mail" (dialog 237). The e-mail task
// hands it the library ids of the media the export window gathered; the
// user picks a picture size (keep, 640 x 480, 800 x 600, 1024 x 768) and a
// JPEG quality (60-95), sees the total size and the time it takes over a
// chosen line, may preview the first attachment, and sends: the mail
// program's compose window opens with the files attached (CMapiMail).
//
// Attachments: pictures are copied (keep) or saved fitted to the box as
// JPEG with a ".jpg" name into "<temporary folder>/RYXPA/" under a free name
// (a.jpg, a(1).jpg ...); a video scene's key frame is saved as "<video
// name>.jpg" into the temporary folder itself; other media are attached as
// they are. Only files that exist or were written are attached. The files
// the dialog wrote are deleted when it goes, unless the mail program is
// still being asked for the message then: they stay until it has answered.
// Media detection is paused while the dialog is open.
//
// When no mail program answers, the user is told so in words and where the
// prepared pictures are; they stay until that message is closed. An answer
// that comes after the dialog has gone (xdg-email staying with the mail
// program past its wait) is told through the main frame's message of a
// failed program (WM_SHELL_PROGRAM_FAILED), whose text owns the files.
//
// UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CBaseImage;
class CGraphCombo;
class CMediaLibrary;
class CSliderCtrl;

inline constexpr UINT kSendMailDialogId = 237;
inline constexpr UINT kMailSmallRadio = 1226;
inline constexpr UINT kMailMediumRadio = 1227;
inline constexpr UINT kMailLargeRadio = 1228;
inline constexpr UINT kMailKeepRadio = 1230;
inline constexpr UINT kMailQualitySlider = 1231;
inline constexpr UINT kMailTotalLabel = 1232;
inline constexpr UINT kMailTimeLabel = 1233;
inline constexpr UINT kMailConnectionCombo = 1234;
inline constexpr UINT kMailPreviewButton = 1235;

inline constexpr UINT kMailTooManyText = 12428;     // "Cannot send over 100 files by E-mail at one time!"
inline constexpr UINT kMailFileMissingText = 12429; // "The file "%s" does not exist!"
inline constexpr UINT kMailSendFailedText = 24532;  // the mail program could not be asked
inline constexpr UINT kMailNoAnswerText = 24568;    // no mail program answered; the pictures are in %s
inline constexpr UINT kMailNoAnswerFilesText = 24569;  // no mail program answered (nothing prepared)
inline constexpr UINT kMailTimeText = 12422;        // "Estimated time: %d min %d sec"
inline constexpr UINT kMailKeyFrameText = 12430;    // "Only the key frame of the video scene will be send."
inline constexpr UINT kMailOpenErrorText = 12431;   // "Open %s error!"
inline constexpr UINT kMailTotalText = 12432;       // "Total file size: %d KB\n"
inline constexpr int kMailMaxMedia = 100;

// What the dialog asks of the library about a media.
class IMailMedia {
 public:
  virtual ~IMailMedia() = default;
  // The media kind (0 picture, 1 video, 2 audio, 3 scene, 4 document);
  // 255 for an unknown id.
  virtual std::int32_t GetKind(std::int32_t id) = 0;
  // The media's file (a scene: its video's); false without file information.
  virtual bool GetPath(std::int32_t id, std::string* path) = 0;
  // The bytes the media would take exported fitted into width x height as
  // JPEG of the quality (0 x 0: the file's own size).
  virtual std::int64_t EstimateBytes(std::int32_t id, int width, int height, int quality) = 0;
  // The picture fitted into width x height (32 bits); null when none.
  virtual std::unique_ptr<CBaseImage> GetFittedPicture(std::int32_t id, const std::string& path, int width,
                                                       int height) = 0;
  // The scene's key frame at the video's frame size; null when the video's
  // type has no frame source here (MPEG, AVI and QuickTime have) or the
  // frame cannot be drawn.
  virtual std::unique_ptr<CBaseImage> GetSceneKeyFrame(std::int32_t id) = 0;
};

// The library's answers.
class CLibraryMailMedia : public IMailMedia {
 public:
  explicit CLibraryMailMedia(CMediaLibrary& library) : m_library(library) {}
  std::int32_t GetKind(std::int32_t id) override;
  bool GetPath(std::int32_t id, std::string* path) override;
  std::int64_t EstimateBytes(std::int32_t id, int width, int height, int quality) override;
  std::unique_ptr<CBaseImage> GetFittedPicture(std::int32_t id, const std::string& path, int width,
                                               int height) override;
  std::unique_ptr<CBaseImage> GetSceneKeyFrame(std::int32_t id) override;

 private:
  CMediaLibrary& m_library;
};

struct SMailContext {
  IMailMedia* media = nullptr;
  // The application's media detection: paused (true) and resumed.
  std::function<void(bool pause)> pauseMediaDetection;
  // The owner of the mail program's windows and of the messages.
  CWindow* mainFrame = nullptr;
  // The temporary folder (empty: $TMPDIR, else /tmp).
  std::string tempFolder;
  // How long a send waits for the mail program's answer before it counts
  // as handed over (later answers come through the main frame).
  std::chrono::milliseconds mailWait{5000};
};

class CSendMailOptionDlg : public CDialogBase {
 public:
  // One line of the connection list: its text and speed in tenths of a kbit/s.
  struct SConnection {
    UINT textId;
    const char* text;
    int value;
  };
  // The box of each size choice (0 keep ... 3 large).
  static constexpr SIZE kBoxes[] = {{0, 0}, {640, 480}, {800, 600}, {1024, 768}};

  explicit CSendMailOptionDlg(SMailContext context);
  ~CSendMailOptionDlg() override;

  // The media ids, count first (pictures, videos, music, documents). More
  // than 100 are refused with a message (0); otherwise 1.
  int SetFiles(const std::vector<std::int32_t>& ids);

  // Seconds of a total over a line: total x 100 / value in single
  // precision, truncated, at least 1.
  static int EstimatedSeconds(int totalKb, int lineValue);
  // KB of a byte sum: (sum + 500) / 1024, truncated.
  static std::int64_t TotalKilobytes(std::int64_t bytes);

  // Prepares the attachment list (sending: the key-frame note is shown).
  void PrepareAttachments(bool sending);
  // Prepares when needed and hands the list to the mail program; 1 when it
  // was asked, else 0 (after a message).
  int Send(CWindow* owner);
  void Preview();

  int GetSizeChoice() const { return m_sizeChoice; }
  int GetQuality() const { return m_quality; }
  bool IsStale() const { return m_stale != 0; }
  std::int64_t GetTotalKilobytes() const { return m_totalKb; }
  const std::vector<std::string>& GetAttachments() const { return m_attachments; }
  std::string GetAttachmentFolder() const;
  CSliderCtrl* GetSlider() const { return m_slider; }
  CGraphCombo* GetConnections() const { return m_connections; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildControls();
  void ChooseSize(int choice);
  // With `newTotal` the sizes are estimated again, then the time.
  void UpdateEstimate(bool newTotal);
  // One media: its path to attach (empty: nothing); *scene set for a scene.
  std::string PrepareFile(std::int32_t id, const std::string& source, bool* scene);
  std::string PreparePicture(std::int32_t id, const std::string& source);
  std::string PrepareSceneFrame(std::int32_t id, const std::string& source);
  void EmptyAttachmentFolder();
  std::string TempFolder() const;
  void ShowText(const std::string& text);
  void Resume();
  // The words for a mail program that did not answer: where the prepared
  // files are, when the dialog wrote any.
  std::string NoAnswerText(const std::vector<std::string>& written) const;

  SMailContext m_context;
  int m_sizeChoice = 0;
  int m_stale = 0;
  bool m_prepared = false;
  std::vector<std::string> m_attachments;
  // Files the dialog itself wrote (deleted when it goes).
  std::vector<std::string> m_written;
  int m_quality = 85;
  std::vector<std::int32_t> m_ids;
  bool m_haveIds = false;
  std::int64_t m_totalKb = 0;
  CSliderCtrl* m_slider = nullptr;
  CGraphCombo* m_connections = nullptr;
  bool m_paused = false;
};
