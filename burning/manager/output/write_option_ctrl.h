#pragma once
// CWriteOptionCtrl: how the next burn writes: the method (Disc-At-Once,
// Session-At-Once, Track-At-Once), the speed the engine lists for the disc
// in the recorder, Finalize, a real write or a simulation, and the number
// of copies (1 to 99). PrepareWrite checks the disc again and hands the
// choice to the burn options; with the image recorder it asks for the
// image file instead (ISO or cue sheet). A bootable project that boots
// from a floppy has the floppy imaged first.
//
// It does not own the controls it is given. UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/types.h"

class CBurnManager;
class CGraphButton;
class CGraphCombo;
class CWindow;

inline constexpr std::uint32_t kWriteDiscAtOnce = 1024;
inline constexpr std::uint32_t kWriteSessionAtOnce = 256;
inline constexpr std::uint32_t kWriteTrackAtOnce = 512;
inline constexpr std::uint32_t kWriteSimulation = 1;
inline constexpr std::uint32_t kWriteFinalize = 8;
inline constexpr HRESULT kUnsupportedMedium = static_cast<HRESULT>(0x80041018);
inline constexpr int kWriteTargetDisc = 0;
inline constexpr int kWriteTargetImage = 4;
inline constexpr int kMaxCopies = 99;

struct WriteOptionControls {
  CGraphCombo* method = nullptr;
  CGraphCombo* speed = nullptr;
  CGraphButton* finalize = nullptr;
  CGraphButton* write = nullptr;
  CGraphButton* simulation = nullptr;
  CWindow* copies = nullptr;  // the copies edit (2 characters)
  CGraphButton* addCopy = nullptr;
  CGraphButton* minusCopy = nullptr;
};

class CWriteOptionCtrl {
 public:
  // Asks for the image file: the proposed path, the filter text, the
  // default extension; true with the chosen path.
  using ImageFileChooser =
      std::function<bool(const std::string& proposed, const std::string& filter, const std::string& extension,
                         std::string* chosen)>;

  CWriteOptionCtrl(CBurnManager& manager, WriteOptionControls controls);

  void SetImageFileChooser(ImageFileChooser chooser) { m_chooser = std::move(chooser); }
  // Where the image file is proposed (default: the documents folder).
  void SetDocumentsFolder(std::string folder) { m_documents = std::move(folder); }
  // The Burning/TempPath setting (empty: $TMPDIR).
  void SetWorkFolder(std::string folder) { m_workFolder = std::move(folder); }

  void FillMethodCombo();
  HRESULT FillSpeedCombo();
  void UpdateMethodOptions();
  int PrepareWrite();
  void AddCopy();
  void MinusCopy();
  void OnCopiesEdited();
  void OnCopiesChanged();
  void ToggleFinalize();
  void SetSimulation(int simulation);
  int FindFloppyDrives();
  int ChooseImageFile();

  int GetCopies() const { return m_copies; }
  int GetWriteTarget() const { return m_writeTarget; }
  int GetImageFormat() const { return m_imageFormat; }
  int GetFloppyEmulation() const { return m_floppyEmulation; }
  const std::string& GetImageFile() const { return m_imageFile; }
  const std::string& GetSelectedSpeedText() const { return m_speedText; }

 private:
  // A bootable project booting from a floppy: the floppy becomes BOOT.img
  // in the work folder (kept in the project's boot image folder when asked)
  // and the project's boot image; false after a refusal shown to the user.
  bool ImageBootFloppy(const std::string& work);
  void SetCopiesText(const std::string& text);
  std::string CopiesText() const;
  bool IsImageRecorder() const;

  CBurnManager& m_manager;
  WriteOptionControls m_c;
  ImageFileChooser m_chooser;
  std::string m_documents;
  std::string m_workFolder;
  int m_kind = 0;
  int m_checkOnly = 0;
  int m_finalizeChoice = 0;
  std::string m_acceptedCopies = "1";
  std::string m_leftCopies = "1";
  int m_floppyEmulation = 2;
  std::string m_imageFile;
  int m_copies = 1;
  std::string m_speedText;
  int m_imageFormat = 0;
  int m_writeTarget = kWriteTargetDisc;
};

// The image format of a chosen file: 0 (ISO) for the extension "iso" in
// any case, else 1 (cue sheet).
int ImageFormatOfPath(const std::string& path);
