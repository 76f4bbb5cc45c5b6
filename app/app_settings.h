#pragma once
// CAppSettings: the one settings record of the process. One field per
// persistent user preference, each with a built-in default, read from and
// written to the application profile (app_profile.h) section by section:
//
// | section | values, in load and save order |
// |---|---|
// | General | MediaLibPath, ShowHiddenMedia, ShowTagIcons, ShowWizardWhenRun, ReadFromCDDB |
// | MediaScan | PictureType, VideoType, AudioType, DocumentType, MinPictureWidth, MinPictureHeight, MinVideoWidth, MinVideoHeight, MinAudioDuration |
// | Path | CapturePicPath, CaptureVideoPath, CaptureAudioPath, ShowSnapUI, ShowRipUI |
// | Internet | DownloadPath |
// | SlideShow | PictureTime, Transition, Effect, Text |
// | Burning | TempPath, Overburn |
// | DVD | AudioLanguage, SubtitleLanguage, AutoResume, Speaker, Environment |
//
// Integers are DWORD values, paths string values, under exactly these names.
// RipFormat is kept in memory only. The program changes the fields directly;
// they reach the profile when the record is saved (at exit, when the import
// options end with OK, and SaveGeneral when the library folder changes).
//
// Paths are held whole, whatever their length.

#include <string>

class CAppSettings {
 public:
  // Fills every field with its default. `userDataFolder` is the program's
  // per-user data folder, the library folder when the machine names none.
  explicit CAppSettings(const std::string& userDataFolder);
  // The same with GetUserDataFolder() of platform/win/module_path.h.
  CAppSettings();

  // Every section in table order. Each value is read with the field's
  // current content as the default: a missing value, or one of another type,
  // leaves the field unchanged.
  void Load();
  void LoadGeneral();
  void LoadMediaScan();
  void LoadPath();
  void LoadInternet();
  void LoadSlideShow();
  void LoadBurning();
  void LoadDVD();

  // Every section in table order; each returns false when the profile
  // refused a value (the other values are still written).
  bool Save() const;
  bool SaveGeneral() const;
  bool SaveMediaScan() const;
  bool SavePath() const;
  bool SaveInternet() const;
  bool SaveSlideShow() const;
  bool SaveBurning() const;
  bool SaveDVD() const;

  // The folder under which captures and downloads are kept by default: the
  // user's documents folder + "/Tervel ZUZ OdaDuv/RodEdu Reriro".
  static std::string DefaultMediaFolder();

  // General
  std::string MediaLibPath;   // folder of the media library files
  int ShowHiddenMedia = 0;    // 1: media marked hidden are listed
  int ShowTagIcons = 0;       // 1: thumbnails show tag-field icons
  int ShowWizardWhenRun = 1;  // 1: the start-up wizard shows after the next start
  int ReadFromCDDB = 1;       // 1: audio CD track names are looked up in CDDB
  // MediaScan: file-type masks (all bits: every type) and import limits
  int PictureType = -1;
  int VideoType = -1;
  int AudioType = 0;
  int DocumentType = 0;
  int MinPictureWidth = 320;   // pixels
  int MinPictureHeight = 240;  // pixels
  int MinVideoWidth = 160;     // pixels
  int MinVideoHeight = 120;    // pixels
  int MinAudioDuration = 10;   // seconds
  // Path
  std::string CapturePicPath;    // snapshots and captured pictures
  std::string CaptureVideoPath;  // recorded video
  std::string CaptureAudioPath;  // ripped audio
  int ShowSnapUI = 1;            // 1: the settings dialog shows when taking a snapshot
  int ShowRipUI = 1;             // 1: the settings dialog shows when ripping an audio CD
  // Internet
  std::string DownloadPath;  // web downloads
  // SlideShow
  int PictureTime = 5000;  // milliseconds per picture
  int Transition = 0;      // 1: transitions
  int Effect = 1;          // 1: effects
  int Text = 0;            // 1: texts
  // Burning
  int Overburn = 1;      // 1: writing past the nominal disc capacity is allowed
  std::string TempPath;  // work folder of disc writing and DVD output
  // Not in the profile: audio file type of CD ripping, 0 MP3, 1 WMA, 2 WAV.
  int RipFormat = 0;
  // DVD playback
  int AudioLanguage = 0;
  int SubtitleLanguage = 0;
  int AutoResume = 0;
  int Speaker = 0;
  int Environment = 0;
};
