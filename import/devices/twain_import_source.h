#pragma once
// CTwainImportSource: the device import back end for image sources
// (scanners) reached through the source manager's DSM_Entry. It lists the
// sources, acquires pages with a buffered memory transfer, turns them into
// 32-bit pixels and saves each as a JPEG file. A source talks back through
// messages of the UI thread, so the owner offers every message to
// ProcessEvent first (the device import manager's ProcessTwainMessage from
// the main frame's message filter).
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "components/imaging-devices/twain_dsm_types.h"
#include "import/devices/import_device_info.h"
#include "platform/win/types.h"

struct MSG;

class CTwainImportSource {
 public:
  // Limits of a page: more pixels a side or more bytes of 32-bit pixels
  // are refused.
  static constexpr std::int64_t kMaxPageSide = 65535;
  static constexpr std::int64_t kMaxPageBytes = 1000000000;
  // How long the preview waits for its page at most.
  static constexpr int kPreviewTimeoutMs = 60000;

  CTwainImportSource();
  ~CTwainImportSource();
  CTwainImportSource(const CTwainImportSource&) = delete;
  CTwainImportSource& operator=(const CTwainImportSource&) = delete;

  // E_FAIL without a window; fills the application identity, stores the
  // owner and loads the source manager: 0 when loaded, else E_FAIL.
  HRESULT Init(HWND owner);
  void SetOwner(HWND owner) { m_owner = owner; }
  HWND Owner() const { return m_owner; }
  // Changes how long the preview waits (kPreviewTimeoutMs unless set).
  void SetPreviewTimeout(int milliseconds) { m_previewTimeoutMs = milliseconds; }
  // Uses this entry point instead of loading the scanner source manager
  // (another source manager; tests). Only while the manager is not open.
  void UseSourceManager(DSMENTRYPROC entry) {
    if (!m_dsmOpen) m_entry = entry;
  }

  // Lists the sources (records of kind 2 named ProductName + "(TWain)"),
  // leaving out those the camera import lists; 0 or E_FAIL.
  HRESULT EnumSources();
  const std::vector<std::unique_ptr<ImportDeviceInfo>>& Sources() const { return m_sources; }

  // Starts an acquisition of the record's source into the folder, with the
  // source's own user interface when showUI; the pages arrive later
  // through ProcessEvent. 0, E_INVALIDARG (not an image source), E_FAIL.
  HRESULT Acquire(const ImportDeviceInfo& record, const std::string& folder, bool showUI);

  // Fetches one page without the source's interface into
  // "<temporary folder>/Image0.jpg" (state's preview path) and returns once
  // it has arrived or the source closed (0), or when the owner window is
  // gone or the preview time-out passed (E_FAIL, the source closed); other
  // messages are dispatched meanwhile.
  HRESULT PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record);

  // Offers a window message to the open source: 0 when it was the source's.
  HRESULT ProcessEvent(const MSG& message);

  // One triplet to the source manager with the application identity as
  // origin (dest null: the manager itself). A result other than
  // TWRC_SUCCESS for any type but DAT_EVENT fetches the status into
  // LastStatus().
  TW_UINT16 DsmCall(TW_IDENTITY* dest, TW_UINT32 dataGroup, TW_UINT16 dataType, TW_UINT16 message,
                    TW_MEMREF data);
  static TW_STATUS LastStatus();

  // The steps Acquire climbs through, for callers that set capabilities of
  // their own between them: BeginAcquisition (destination, source, image
  // names and counter), then OpenSourceManager, OpenSource, SetCapabilities,
  // EnableSource.
  HRESULT BeginAcquisition(const ImportDeviceInfo& record, const std::string& folder);
  bool LoadSourceManager();
  bool OpenSourceManager();
  bool CloseSourceManager();
  bool OpenSource();
  bool CloseSource();
  bool EnableSource(bool showUI);
  bool DisableSource();
  bool SetCapabilities();

  bool IsSourceManagerOpen() const { return m_dsmOpen; }
  bool IsSourceOpen() const { return m_sourceOpen; }
  bool IsSourceEnabled() const { return m_sourceEnabled; }
  bool InPreview() const { return m_preview != 0; }
  TW_IDENTITY* SourceIdentity() { return &m_sourceIdentity; }
  // The names of the pictures saved by the current acquisition.
  const std::vector<std::string>& ImageNames() const { return m_imageNames; }

 private:
  int TransferImages();
  bool SaveImage(std::vector<BYTE>& pixels, int width, int height);
  void LeaveAcquisition();

  TW_IDENTITY m_appIdentity{};
  TW_IDENTITY m_sourceIdentity{};
  HWND m_owner = nullptr;
  bool m_dsmOpen = false;
  DSMENTRYPROC m_entry = nullptr;
  bool m_sourceOpen = false;
  bool m_sourceEnabled = false;
  TW_USERINTERFACE m_ui{};
  int m_imageCounter = 0;
  int m_preview = 0;
  std::vector<std::unique_ptr<ImportDeviceInfo>> m_sources;
  std::vector<std::string> m_imageNames;
  std::string m_destination;  // folder, or in preview mode the preview file
  int m_previewTimeoutMs = kPreviewTimeoutMs;
};
