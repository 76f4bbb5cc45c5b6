#pragma once
// CCopyEngine: the base of the disc copy server's engines (audio CD, disc
// image, DVD-Video, DVD-VR, VCD/SVCD). The copy control holds one engine
// through this base and reaches it only through the virtual operations
// below, in this fixed order; each engine answers every operation, with its
// own body or a fixed answer. The base keeps the settings every engine
// shares and the default bodies of the setters all engines treat alike.
//
// Threads: an engine runs at most one copy thread at a time. Its destructor
// stops and joins that thread (bounded, see CCopyThread) before anything
// the thread reads is freed, so releasing the control mid-copy is safe.

#include <cstdint>

#include "idl/tamsik.h"
#include "platform/com/bstr.h"

class CCopyEngine {
 public:
  CCopyEngine() = default;
  CCopyEngine(const CCopyEngine&) = delete;
  CCopyEngine& operator=(const CCopyEngine&) = delete;

  // 0: the derived destructor releases its own resources (its thread first).
  virtual ~CCopyEngine();

  virtual HRESULT SetSource(BSTR path) = 0;                                    // 1
  virtual HRESULT SetTarget(BSTR path) = 0;                                    // 2
  virtual HRESULT SetDiscVolumeName(BSTR name) = 0;                            // 3
  virtual HRESULT SetStagingDirectory(BSTR path) = 0;                          // 4
  virtual HRESULT SetNotifyWindow(HWND window);                                // 5
  virtual HRESULT SetASPIMode(ULONG mode);                                     // 6
  virtual HRESULT GetDiscType(ULONG* type) = 0;                                // 7
  virtual HRESULT GetDiscVersion(ULONG* version) = 0;                          // 8
  virtual HRESULT GetReserved9(ULONG* value) = 0;                              // 9
  virtual HRESULT GetDiscVolumeName(BSTR* name) = 0;                           // 10
  virtual HRESULT GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) = 0;  // 11
  virtual HRESULT GetDiscLayout(ULONG* value) = 0;                             // 12
  virtual HRESULT GetTitleCount(ULONG* count) = 0;                             // 13
  virtual HRESULT GetChapterCount(ULONG title, ULONG* count) = 0;              // 14
  virtual HRESULT GetAngleCount(ULONG title, ULONG* count) = 0;                // 15
  virtual HRESULT GetReserved16(ULONG* value) = 0;                             // 16
  virtual HRESULT GetTotalSize(ULONGLONG* bytes) = 0;                          // 17
  virtual HRESULT GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) = 0;       // 18
  virtual HRESULT GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) = 0;   // 19
  virtual HRESULT GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) = 0;  // 20
  virtual HRESULT GetTitleDuration(ULONG title, ULONGLONG* milliseconds) = 0;                 // 21
  virtual HRESULT GetTitleSize(ULONG title, ULONGLONG* bytes) = 0;                            // 22
  virtual HRESULT GetChapterDuration(ULONG title, ULONG chapter, ULONGLONG* milliseconds) = 0;  // 23
  virtual HRESULT GetChapterSize(ULONG title, ULONG chapter, ULONGLONG* bytes) = 0;           // 24
  virtual HRESULT MarkTitle(ULONG title, BOOL state) = 0;                                     // 25
  virtual HRESULT DeleteTitle(ULONG title) = 0;                                               // 26
  virtual HRESULT MarkChapter(ULONG title, ULONG chapter, BOOL state) = 0;                    // 27
  virtual HRESULT MarkAngle(ULONG title, ULONG angle, BOOL state) = 0;                        // 28
  virtual HRESULT MarkAudioStream(ULONG title, ULONG audio, BOOL state) = 0;                  // 29
  virtual HRESULT MarkSubPictureStream(ULONG title, ULONG subPicture, BOOL state) = 0;        // 30
  virtual HRESULT SetOption(ULONG option, BOOL state);                                        // 31
  virtual HRESULT SetMenuTVSystem(ULONG value);                                               // 32
  virtual HRESULT GetTitleName(ULONG title, BSTR* name) = 0;                                  // 33
  virtual HRESULT GetChapterName(ULONG title, ULONG chapter, BSTR* name) = 0;                 // 34
  virtual HRESULT SetTitleName(ULONG title, BSTR name) = 0;                                   // 35
  virtual HRESULT Reset(BOOL state) = 0;                                                      // 36
  virtual HRESULT Start() = 0;                                                                // 37
  virtual HRESULT StartEx() = 0;                                                              // 38
  virtual HRESULT Resume() = 0;                                                               // 39
  virtual HRESULT Stop() = 0;                                                                 // 40
  virtual HRESULT Parse() = 0;                                                                // 41
  virtual HRESULT GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) = 0;                        // 42
  virtual HRESULT SetTitleQuality(ULONG title, ULONG quality) = 0;                            // 43
  virtual HRESULT GetTitleQuality(ULONG title, ULONG* quality) = 0;                           // 44
  virtual HRESULT ResetTitleQuality() = 0;                                                    // 45
  virtual HRESULT EnablePreview(BOOL enable, HWND window);                                    // 46
  virtual HRESULT ResetBitrate();                                                             // 47
  virtual HRESULT SetBitrate(ULONG title, ULONG chapter, ULONG bitrate);                      // 48
  virtual HRESULT GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate);                     // 49
  virtual HRESULT SetPartitionSize(ULONGLONG bytes);                                          // 50
  virtual HRESULT GetPartitionSize(ULONGLONG* bytes);                                         // 51
  virtual HRESULT StartDiscLookup(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d, ULONG_PTR e);  // 52
  virtual HRESULT GetTitleSetSizes(ULONG titleSet, ULONGLONG* source, ULONGLONG* target);     // 53
  virtual HRESULT GetTitlePlaybackType(ULONG title, CopyPlaybackType* playbackType);          // 54
  virtual HRESULT SetFileSystem(ULONG fileSystem);                                            // 55

  // The shared settings, read by the engines' bodies and their threads.
  ULONG AspiMode() const { return m_aspiMode; }
  ULONG Options() const { return m_options; }
  ULONG MenuTVSystem() const { return m_menuTVSystem; }
  HWND NotifyWindow() const { return m_notifyWindow; }

 protected:
  ULONG m_aspiMode = 0;
  ULONG m_discVersion = 0;
  ULONG m_discType = 0;
  ULONG m_options = 0;
  ULONG m_menuTVSystem = 0;
  HWND m_notifyWindow = nullptr;
  CComBSTR m_sourcePath;
  CComBSTR m_targetPath;
  CComBSTR m_stagingPath;
  CComBSTR m_sourceVolumeName;
  CComBSTR m_volumeName;
};
