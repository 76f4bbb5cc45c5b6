// The device import back end for image sources (see twain_import_source.h).

#include "import/devices/twain_import_source.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "components/imaging-devices/twain_dsm.h"
#include "idl/messages.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "import/devices/scan_page_convert.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "platform/win/temp_file.h"

namespace {

constexpr int kTwainJpegQuality = 90;
constexpr char kTwainSourceSuffix[] = "(TWain)";

// One process-wide slot, so the static LastStatus() works without an object and several sources
// would share it. It keeps the status of the last failed triplet until another status is fetched.
TW_STATUS& TwainLastStatus() {
  static TW_STATUS status{};
  return status;
}

// Claims "<folder><name>.jpg", or "<name>_N.jpg" with the first free N, by
// creating it exclusively; the path claimed, empty when none could be.
std::string TwainClaimName(const std::string& folder, const std::string& name, std::string* claimedName) {
  // Exclusive creation tests and reserves the name in one step. With Image0.jpg and Image0_1.jpg
  // present, n = 2 claims Image0_2.jpg. The claimed file is empty until SaveImage writes into it,
  // or removes it when encoding fails.
  for (int n = 0; n < 100000; ++n) {
    const std::string candidate = n == 0 ? name : name + "_" + std::to_string(n);
    const std::string path = folder + candidate + ".jpg";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      *claimedName = candidate;
      return path;
    }
    // Only a taken name is worth another number. A missing folder or denied access would fail the
    // same way for the next candidate.
    if (errno != EEXIST) return {};
  }
  return {};
}

// "/scans" becomes "/scans/", so a file name can simply be appended. An empty folder stays empty
// and the names are then relative to the working directory.
std::string TwainFolderWithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

CTwainImportSource::CTwainImportSource() = default;

CTwainImportSource::~CTwainImportSource() {
  // A source still open is closed with the manager: no thread of the
  // source may outlive its owner.
  if (m_dsmOpen) CloseSourceManager();
}

HRESULT CTwainImportSource::Init(HWND owner) {
  if (!owner || !IsWindow(owner)) return E_FAIL;
  std::memset(&m_appIdentity, 0, sizeof(m_appIdentity));
  // The source manager assigns the application's id when it is opened.
  m_appIdentity.Id = 0;
  m_appIdentity.Version.MajorNum = 1;
  m_appIdentity.Version.MinorNum = 704;
  m_appIdentity.Version.Language = TWLG_ENGLISH_USA;
  m_appIdentity.Version.Country = TWCY_USA;
  CopyTwainText(m_appIdentity.Version.Info, "TWAIN_32 QUILLON 16/08/2003");
  m_appIdentity.ProtocolMajor = 1;
  m_appIdentity.ProtocolMinor = 7;
  // The two data groups whose triplets this class sends.
  m_appIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyTwainText(m_appIdentity.Manufacturer, "Brannock");
  CopyTwainText(m_appIdentity.ProductFamily, "TWAIN Toolkit");
  CopyTwainText(m_appIdentity.ProductName, "QUILLON");
  m_owner = owner;
  return LoadSourceManager() ? S_OK : E_FAIL;
}

bool CTwainImportSource::LoadSourceManager() {
  // An entry point already set, by an earlier load or by UseSourceManager, is kept.
  if (m_entry) return true;
  m_entry = LoadScannerSourceManager();
  return m_entry != nullptr;
}

TW_UINT16 CTwainImportSource::DsmCall(TW_IDENTITY* dest, TW_UINT32 dataGroup, TW_UINT16 dataType,
                                      TW_UINT16 message, TW_MEMREF data) {
  if (!m_entry) return TWRC_FAILURE;
  TW_UINT16 result = TWRC_FAILURE;
  // The entry point is foreign code, so an exception from it becomes an ordinary failure instead
  // of unwinding through the callers.
  try {
    result = m_entry(&m_appIdentity, dest, dataGroup, dataType, message, data);
  } catch (...) {
    result = TWRC_FAILURE;
  }
  // DAT_EVENT is left out because a source answers "not mine" to ordinary window messages, which
  // is no error. Other results such as TWRC_XFERDONE or TWRC_ENDOFLIST do cause a status fetch
  // here, although they are not failures.
  if (result != TWRC_SUCCESS && dataType != DAT_EVENT) {
    TW_STATUS status{};
    try {
      if (m_entry(&m_appIdentity, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS) {
        TwainLastStatus() = status;
      }
    } catch (...) {
    }
  }
  return result;
}

TW_STATUS CTwainImportSource::LastStatus() { return TwainLastStatus(); }

// ---- states --------------------------------------------------------------------------------------

bool CTwainImportSource::OpenSourceManager() {
  // Succeeds at once when already open, so callers need not check the state first.
  if (m_dsmOpen) return true;
  if (!LoadSourceManager()) return false;
  HWND parent = m_owner;
  m_dsmOpen = DsmCall(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
  return m_dsmOpen;
}

bool CTwainImportSource::CloseSourceManager() {
  if (!m_dsmOpen) return false;
  // States are left in the reverse order of entering them: the source goes before the manager.
  if (m_sourceOpen) CloseSource();
  HWND parent = m_owner;
  const bool closed = DsmCall(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) == TWRC_SUCCESS;
  // The manager counts as closed even when the call failed; the result only reports it.
  m_dsmOpen = false;
  m_sourceIdentity.Id = 0;
  m_sourceIdentity.ProductName[0] = '\0';
  return closed;
}

bool CTwainImportSource::OpenSource() {
  if (!m_dsmOpen) return false;
  if (m_sourceOpen && !CloseSource()) return false;
  // m_sourceIdentity must hold the wanted source by now, copied from a record by BeginAcquisition
  // or PreparePreview. The request goes to the manager, hence the null destination.
  m_sourceOpen = DsmCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_sourceIdentity) == TWRC_SUCCESS;
  return m_sourceOpen;
}

bool CTwainImportSource::CloseSource() {
  if (!m_sourceOpen) return false;
  // An enabled source cannot be closed. If it refuses to be disabled, it stays open and the flags
  // stay as they were.
  if (m_sourceEnabled && !DisableSource()) return false;
  const bool closed = DsmCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_sourceIdentity) == TWRC_SUCCESS;
  // The identity is blanked on closing, so the next acquisition has to copy it from its record
  // again.
  m_sourceIdentity.Id = 0;
  m_sourceOpen = false;
  m_sourceIdentity.ProductName[0] = '\0';
  return closed;
}

bool CTwainImportSource::EnableSource(bool showUI) {
  if (!m_dsmOpen || !m_sourceOpen || m_sourceEnabled) return false;
  // m_ui is a member because DisableSource hands the same structure back to the source.
  m_ui.ShowUI = showUI ? 1 : 0;
  m_ui.ModalUI = 0;
  m_ui.hParent = m_owner;
  m_sourceEnabled = DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &m_ui) == TWRC_SUCCESS;
  return m_sourceEnabled;
}

bool CTwainImportSource::DisableSource() {
  if (!m_sourceEnabled) return false;
  if (DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_ui) != TWRC_SUCCESS) return false;
  m_sourceEnabled = false;
  return true;
}

// Capabilities are negotiated while the source is open but not yet enabled, so this runs between
// OpenSource and EnableSource.
bool CTwainImportSource::SetCapabilities() {
  const auto setOne = [this](TW_UINT16 cap, TW_UINT16 value) {
    // The application allocates the container for MSG_SET and frees it itself, whether or not the
    // source took the value.
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, TwainAllocContainer(sizeof(TW_ONEVALUE))};
    if (!capability.hContainer) return false;
    auto* one = static_cast<TW_ONEVALUE*>(capability.hContainer);
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    const bool set = DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability) == TWRC_SUCCESS;
    TwainFreeContainer(capability.hContainer);
    return set;
  };
  // Buffered memory transfer is the only mechanism TransferImages handles, so a refusal ends the
  // attempt. Colour and depth are mere wishes: black-and-white and grey pages are converted
  // through a palette.
  if (!setOne(ICAP_XFERMECH, TWSX_MEMORY)) return false;
  setOne(ICAP_PIXELTYPE, TWPT_RGB);
  setOne(ICAP_BITDEPTH, 24);
  return true;
}

// ---- listing and acquiring ---------------------------------------------------------------------------

HRESULT CTwainImportSource::EnumSources() {
  if (!OpenSourceManager()) return E_FAIL;
  // Cleared only after the manager opened, so a failed opening leaves the earlier list in place.
  m_sources.clear();
  TW_IDENTITY identity{};
  TW_UINT16 result = DsmCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
  if (result != TWRC_SUCCESS) {
    CloseSourceManager();
    return E_FAIL;
  }
  while (result == TWRC_SUCCESS) {
    if (strcasecmp(identity.ProductFamily, kTwainSourceOnWiaFamily) != 0) {
      auto record = std::make_unique<ImportDeviceInfo>();
      record->name = std::string(identity.ProductName) + kTwainSourceSuffix;
      // The cut comes after the suffix is added, so a very long product name loses the end of the
      // suffix.
      if (record->name.size() > kDeviceNameLimit) record->name.resize(kDeviceNameLimit);
      record->kind = kDeviceKindTwain;
      record->pictureCount = 0;
      // The whole identity travels in the record as raw bytes; BeginAcquisition and PreparePreview
      // copy it back to open this very source.
      std::memcpy(record->sourceIdentity.data(), &identity, sizeof(identity));
      m_sources.push_back(std::move(record));
    }
    // A fresh structure keeps text of the previous source out of the next record.
    identity = TW_IDENTITY{};
    result = DsmCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
  }
  CloseSourceManager();
  // The loop also ends on an error in the middle of the list. That yields E_FAIL, though the
  // sources found so far stay in m_sources.
  return result == TWRC_ENDOFLIST ? S_OK : E_FAIL;
}

HRESULT CTwainImportSource::BeginAcquisition(const ImportDeviceInfo& record, const std::string& folder) {
  m_preview = 0;
  if (record.kind != kDeviceKindTwain) return E_INVALIDARG;
  m_destination = TwainFolderWithSlash(folder);
  std::memcpy(&m_sourceIdentity, record.sourceIdentity.data(), sizeof(m_sourceIdentity));
  m_imageNames.clear();
  m_imageCounter = 0;
  return S_OK;
}

// Steps down from whatever state was reached, so it serves a half-finished start as well as a
// running acquisition.
void CTwainImportSource::LeaveAcquisition() {
  if (m_sourceEnabled) DisableSource();
  if (m_sourceOpen) CloseSource();
  if (m_dsmOpen) CloseSourceManager();
}

HRESULT CTwainImportSource::Acquire(const ImportDeviceInfo& record, const std::string& folder, bool showUI) {
  const HRESULT begun = BeginAcquisition(record, folder);
  if (FAILED(begun)) return begun;
  if (!OpenSourceManager()) return E_FAIL;
  // The order is fixed and stops at the first refusal. On success the source stays enabled, and
  // its pages come through ProcessEvent after this call has returned.
  if (OpenSource() && SetCapabilities() && EnableSource(showUI)) return S_OK;
  LeaveAcquisition();
  return E_FAIL;
}

HRESULT CTwainImportSource::PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record) {
  if (!state) return E_POINTER;
  // The file of the previous preview is deleted and the state reset before the record is checked,
  // so a refused record leaves no old picture behind. The error code form of remove does not throw
  // when the file is missing.
  if (!state->previewPath.empty()) {
    std::error_code error;
    std::filesystem::remove(state->previewPath, error);
  }
  state->pictureCount = 0;
  state->previewPath.clear();
  if (record.kind != kDeviceKindTwain) return E_INVALIDARG;
  // Makes SaveImage write to the single file in m_destination and ProcessEvent close the source
  // after the transfer.
  m_preview = 1;
  std::memcpy(&m_sourceIdentity, record.sourceIdentity.data(), sizeof(m_sourceIdentity));
  const auto fail = [&] {
    // The owner may be gone by now: looked up again.
    if (CWindow* owner = CWindow::FromHandle(m_owner)) owner->EnableWindow(TRUE);
    LeaveAcquisition();
    m_preview = 0;
    return E_FAIL;
  };
  if (!OpenSourceManager()) return fail();
  if (!OpenSource() || !SetCapabilities() || !EnableSource(false)) return fail();
  m_destination = GetTempPath() + "Image0.jpg";
  state->previewPath = m_destination;
  {
    // An earlier preview's file must not pass for this one's.
    std::error_code error;
    std::filesystem::remove(m_destination, error);
  }

  // The page arrives through the source's event message: this filter hands
  // it over while every other message goes on to its window as usual (the
  // program's quit comes from its main window going, which ends the wait).
  const int filter = InstallMessageFilter([this](const MSG& message) { return ProcessEvent(message) == S_OK; });
  // A steady clock, so a change of the system time neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_previewTimeoutMs);
  while (m_preview && IsWindow(m_owner) && std::chrono::steady_clock::now() < deadline) {
    PumpMessages();
    // The short sleep keeps the wait from using a whole processor core, and is skipped once the
    // page is in.
    if (m_preview) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The filter captures this object and must be gone before the method returns.
  RemoveMessageFilter(filter);
  if (!m_preview) {
    // A source that closed without a page (or a page that could not be
    // held) leaves no preview to name.
    std::error_code error;
    // S_OK therefore means that the wait ended by itself; callers look at previewPath to learn
    // whether there is a picture.
    if (!std::filesystem::exists(state->previewPath, error)) state->previewPath.clear();
    return S_OK;
  }
  // No page in time, or the owner is gone.
  return fail();
}

HRESULT CTwainImportSource::ProcessEvent(const MSG& message) {
  if (!m_dsmOpen || !m_sourceOpen) return E_FAIL;
  // The event structure takes a pointer to a modifiable message, so the source gets a copy.
  MSG copy = message;
  TW_EVENT event{&copy, MSG_NULL};
  const TW_UINT16 result = DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  if (event.TWMessage == MSG_XFERREADY) {
    // The transfer runs to its end inside this call. An ordinary acquisition then stays enabled,
    // so the user can scan more until the source asks to be closed.
    if (m_sourceEnabled) TransferImages();
    if (m_preview) {
      m_preview = 0;
      LeaveAcquisition();
    }
  } else if (event.TWMessage == MSG_CLOSEDSREQ || event.TWMessage == MSG_CLOSEDSOK) {
    m_preview = 0;
    if (CWindow* owner = CWindow::FromHandle(m_owner); owner && !owner->IsWindowEnabled()) owner->EnableWindow(TRUE);
    LeaveAcquisition();
    ::PostMessage(m_owner, WM_DEVICE_IMPORTED, 0, kDeviceKindTwain);
  }
  return result == TWRC_DSEVENT ? S_OK : E_FAIL;
}

int CTwainImportSource::TransferImages() {
  // The wait cursor over the owner while pages are taken, the arrow after.
  struct TwainWaitCursor {
    HWND owner;
    explicit TwainWaitCursor(HWND window) : owner(window) {
      if (CWindow* shown = CWindow::FromHandle(owner)) shown->SetCursor(IDC_WAIT);
    }
    // Looked up by handle again, since the window may have gone during the transfer.
    ~TwainWaitCursor() {
      if (CWindow* shown = CWindow::FromHandle(owner)) shown->SetCursor(IDC_ARROW);
    }
  } waitCursor(m_owner);
  int result = 1;
  TW_PENDINGXFERS pending{};
  const auto endTransfer = [&] {
    // Cleared first, so a failed call that writes nothing leaves Count at 0 and ends the page
    // loop. Otherwise Count tells how many pages wait: with three pages it reads 2, 1, then 0.
    pending = TW_PENDINGXFERS{};
    DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  };
  do {
    pending.Count = 0;
    TW_IMAGEINFO info{};
    if (DsmCall(&m_sourceIdentity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
      // The page is lost, but the source is told so that it goes on (or
      // asks to close) instead of waiting for a transfer forever.
      endTransfer();
      pending.Count = 0;
      break;
    }
    TW_SETUPMEMXFER setup{};
    DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    CScanPageBuffer page;
    if (!page.Begin(info.ImageWidth, info.ImageLength, info.BitsPerPixel)) {
      // A page this program cannot hold is dropped, and the source goes on.
      endTransfer();
      // In a do-while loop this jumps to the Count test, so the next page is taken only if the
      // source still has one.
      continue;
    }
    ScanPaletteColour palette[256];
    if (info.PixelType == TWPT_BW) {
      TW_CAPABILITY capability{ICAP_PIXELFLAVOR, 0, nullptr};
      bool vanilla = false;
      if (DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability) == TWRC_SUCCESS &&
          capability.hContainer) {
        const auto* one = static_cast<const TW_ONEVALUE*>(capability.hContainer);
        vanilla = capability.ConType == TWON_ONEVALUE && one->Item != 0;
        TwainFreeContainer(capability.hContainer);
      }
      // The pixel flavour tells what a 0 bit means. With vanilla, entry 0 is white (255) and entry
      // 1 black (255 - 255 = 0); otherwise, also when the source does not answer, 0 is black and 1
      // white.
      const BYTE zero = vanilla ? 255 : 0;
      palette[0] = {zero, zero, zero, 0};
      palette[1] = {static_cast<BYTE>(255 - zero), static_cast<BYTE>(255 - zero), static_cast<BYTE>(255 - zero), 0};
    } else if (info.PixelType == TWPT_GRAY) {
      // Grey samples index a straight ramp, so the value 128 becomes the colour 128, 128, 128.
      for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    if (DsmCall(&m_sourceIdentity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) {
      result = 0;
      break;
    }
    // 65536 bytes stand in when the source names no preferred size.
    const TW_UINT32 preferred = setup.Preferred ? setup.Preferred : 65536;
    for (;;) {
      TW_UINT32 size = 0;
      BYTE* memory = page.NextBlock(preferred, &size);
      if (!memory) {
        // The source sends more than the page it described.
        endTransfer();
        break;
      }
      TW_IMAGEMEMXFER transfer{};
      // The memory belongs to the page buffer; the source only writes into it.
      transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
      transfer.Memory.Length = size;
      transfer.Memory.TheMem = memory;
      const TW_UINT16 rc = DsmCall(&m_sourceIdentity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &transfer);
      if (rc == TWRC_SUCCESS) {
        // TWRC_SUCCESS means that more strips follow. BytesWritten, not the size offered, decides
        // how far the page has grown.
        if (page.Commit(transfer.BytesWritten)) continue;
        endTransfer();
        break;
      }
      if (rc == TWRC_XFERDONE) {
        const bool whole = page.Commit(transfer.BytesWritten) && page.Finish(palette);
        // The transfer is ended before the JPEG is written, so the source need not wait for the
        // encoder. An incomplete page is ended as well but not saved.
        endTransfer();
        if (whole) SaveImage(page.Pixels(), page.Width(), page.Height());
        break;
      }
      // A cancelled or failed transfer must be ended too; the remaining pages are still tried if
      // Count says so.
      endTransfer();
      break;
    }
  } while (pending.Count != 0);
  return result;
}

bool CTwainImportSource::SaveImage(std::vector<BYTE>& pixels, int width, int height) {
  auto image = CImageBufferOnBits(width, height, 32, pixels.data());
  if (!image) return false;
  // In preview mode m_destination is a complete file path: no name is claimed, nothing is recorded
  // and no notice is posted.
  if (m_preview) return SaveJpegFile(*image, m_destination.c_str(), kTwainJpegQuality, nullptr);

  std::string name;
  const std::string path = TwainClaimName(m_destination, "Image" + std::to_string(m_imageCounter), &name);
  if (path.empty()) return false;
  if (!SaveJpegFile(*image, path.c_str(), kTwainJpegQuality, nullptr)) {
    std::error_code error;
    // Removes the claimed file, so a failed page leaves no empty or partial picture in the folder.
    std::filesystem::remove(path, error);
    return false;
  }
  m_imageNames.push_back(name);
  // Counts saved pages only: if the page meant for Image3 fails, the next one tries Image3 again.
  ++m_imageCounter;
  // The owner window owns the record once it is posted.
  auto notice = std::make_unique<DeviceFileNotify>();
  notice->path = path;
  // Zero-based position of this picture in ImageNames(), taken after the name was added: the first
  // page gets 1 - 1 = 0.
  notice->index = static_cast<std::int32_t>(m_imageNames.size()) - 1;
  notice->value = 0;
  PostWParamPayloadMessage(m_owner, WM_DEVICE_NOTIFY, std::move(notice), kDeviceKindTwain);
  return true;
}
