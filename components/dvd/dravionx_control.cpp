#include "components/dvd/dravionx_control.h"

#include <dvdread/dvd_reader.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "components/dvd/dvd_player.h"
#include "components/dvd/dvd_source_kind.h"
#include "platform/com/bstr.h"
#include "platform/com/com_runtime.h"

namespace {

std::mutex g_dravionxConfigMutex;
DravionXDrives g_dravionxDrives;
std::string g_dravionxSettingsFolder;

bool DxArgInt(const std::vector<CComVariant>& args, std::size_t i, long* out) {
  if (i >= args.size()) return false;
  const VARIANT& v = args[i];
  switch (v.vt) {
    case VT_I4: *out = v.lVal; return true;
    case VT_UI4: *out = static_cast<long>(v.ulVal); return true;
    case VT_I8: *out = static_cast<long>(v.llVal); return true;
    case VT_BOOL: *out = v.boolVal != 0 ? 1 : 0; return true;
    default: return false;
  }
}

bool DxArgString(const std::vector<CComVariant>& args, std::size_t i, std::string* out) {
  if (i >= args.size() || args[i].vt != VT_BSTR) return false;
  *out = BstrToUtf8(args[i].bstrVal);
  return true;
}

// "E:", "e:\" or "E:/" -> "E:"; empty for anything else.
std::string DxDriveName(const std::string& path) {
  if (path.size() < 2 || path.size() > 3 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return {};
  if (path.size() == 3 && path[2] != '\\' && path[2] != '/') return {};
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
}

// The disc's name in the resume file: its volume identifier.
std::string DxVolumeId(const std::string& navPath) {
  std::string id;
  if (dvd_reader_t* reader = DVDOpen(navPath.c_str())) {
    char volid[33] = {};
    unsigned char setid[128];
    if (DVDUDFVolumeInfo(reader, volid, sizeof volid, setid, sizeof setid) == 0 ||
        DVDISOVolumeInfo(reader, volid, sizeof volid, setid, sizeof setid) == 0)
      id = volid;
    DVDClose(reader);
  }
  if (id.empty()) id = std::filesystem::path(navPath).filename().string();
  return id;
}

}  // namespace

void SetDravionXDrives(DravionXDrives drives) {
  std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
  g_dravionxDrives = std::move(drives);
}

void SetDravionXSettingsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
  g_dravionxSettingsFolder = folder;
}

void RegisterDravionXClass() {
  static const struct Registration {
    DWORD cookie = 0;
    Registration() {
      CComPtr<CComClassFactory<CDravionXControl>> factory = CComClassFactory<CDravionXControl>::Make();
      CoRegisterClassObject(CLSID_DravionX, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    ~Registration() {
      if (cookie != 0) CoRevokeClassObject(cookie);
    }
  } registration;
}

CDravionXControl::CDravionXControl()
    : m_player(CDvdPlayer::Create([this](int id, std::vector<CComVariant> args) { Queue(id, std::move(args)); },
                                  [this] { WakeForPicture(); })) {
  std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
  if (!g_dravionxSettingsFolder.empty())
    m_player->SetResumeFile((std::filesystem::path(g_dravionxSettingsFolder) / "DvdResume.cfg").string());
}

CDravionXControl::~CDravionXControl() {
  m_player->Shutdown();
  m_player.reset();
}

void CDravionXControl::Queue(int id, std::vector<CComVariant> args) {
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (m_sink == nullptr) return;
    m_events.emplace_back(id, std::move(args));
    waker = m_waker;
  }
  if (waker) waker();
}

void CDravionXControl::WakeForPicture() {
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (m_sink == nullptr) return;
    waker = m_waker;
  }
  if (waker) waker();
}

HRESULT CDravionXControl::Advise(IDravionXEvents* sink, std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(m_eventMutex);
  m_sink = sink;
  m_waker = std::move(waker);
  if (sink == nullptr) m_events.clear();
  return S_OK;
}

void CDravionXControl::DeliverEvents() {
  for (;;) {
    std::pair<int, std::vector<CComVariant>> event;
    IDravionXEvents* sink = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_eventMutex);
      if (m_events.empty() || m_sink == nullptr) return;
      event = std::move(m_events.front());
      m_events.pop_front();
      sink = m_sink;
    }
    sink->OnControlEvent(event.first, event.second);
  }
}

bool CDravionXControl::GetPicture(DravionXPicture* picture) { return m_player->GetPicture(picture); }

HRESULT CDravionXControl::PointerAt(int x, int y, bool activate) {
  return m_player->PointerAt(x, y, activate) ? S_OK : S_FALSE;
}

std::uint32_t CDravionXControl::SoundStreamIndex() { return m_player->SoundStreamIndex(); }

int CDravionXControl::CheckSource(const std::string& path, std::string* navPath) {
  if (path.empty()) return m_sourcePath.empty() ? -1 : m_sourceKind;
  const std::string drive = DxDriveName(path);
  if (!drive.empty()) {
    DravionXDrives drives;
    {
      std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
      drives = g_dravionxDrives;
    }
    const std::string node = drives.resolve ? drives.resolve(drive) : std::string();
    std::string use;
    if (node.empty() || !PrepareDvdNavigation(node, DvdWorkFolder(), &use, nullptr)) return -1;
    if (navPath != nullptr) *navPath = use;
    return kDvdSourceDisc;
  }
  return ClassifyDvdPath(path, DvdWorkFolder(), navPath);
}

HRESULT CDravionXControl::Invoke(int dispId, const std::vector<CComVariant>& args, CComVariant* result) {
  CComVariant ignored;
  return InvokeLocked(dispId, args, result != nullptr ? result : &ignored);
}

HRESULT CDravionXControl::InvokeLocked(int dispId, const std::vector<CComVariant>& args, CComVariant* result) {
  CDvdPlayer& p = *m_player;
  long a = 0;
  std::string s;
  auto needInt = [&](std::size_t count) -> HRESULT {
    if (args.size() != count) return DISP_E_BADPARAMCOUNT;
    return count == 0 || DxArgInt(args, 0, &a) ? S_OK : DISP_E_TYPEMISMATCH;
  };
  auto needString = [&]() -> HRESULT {
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    return DxArgString(args, 0, &s) ? S_OK : DISP_E_TYPEMISMATCH;
  };
  auto boolResult = [&](bool ok) {
    *result = CComVariant(ok);
    return S_OK;
  };
  HRESULT hr = S_OK;
  switch (dispId) {
    case kDxPreviousChapter:
      if ((hr = needInt(0)) != S_OK) return hr;
      p.PreviousChapter();
      return S_OK;
    case kDxNextChapter:
      if ((hr = needInt(0)) != S_OK) return hr;
      p.NextChapter();
      return S_OK;
    case kDxStop:
      if ((hr = needInt(0)) != S_OK) return hr;
      p.Stop();
      return S_OK;
    case kDxEject: {
      if ((hr = needInt(0)) != S_OK) return hr;
      const std::string drive = DxDriveName(m_sourcePath);
      if (drive.empty()) return S_OK;
      p.Stop();
      p.Close();
      DravionXDrives drives;
      {
        std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
        drives = g_dravionxDrives;
      }
      if (drives.eject) drives.eject(drive);
      m_sourceKind = -1;
      m_navPath.clear();
      return S_OK;
    }
    case kDxToggleMute:
      if ((hr = needInt(0)) != S_OK) return hr;
      p.ToggleMute();
      return S_OK;
    case kDxPlay:
      if ((hr = needInt(0)) != S_OK) return hr;
      if (!p.IsOpen() && !m_navPath.empty()) p.Open(m_navPath, DxVolumeId(m_navPath));
      p.Play();
      return S_OK;
    case kDxPlayChapter:
      if ((hr = needInt(1)) != S_OK) return hr;
      return boolResult(p.PlayChapter(static_cast<int>(a)));
    case kDxPlayAtTime:
      if ((hr = needInt(1)) != S_OK) return hr;
      return boolResult(p.PlayAtTime(static_cast<int>(a)));
    case kDxOpenDisc:
      if ((hr = needInt(0)) != S_OK) return hr;
      if (m_navPath.empty()) {
        // Nothing playable at the set path: the old source goes too.
        p.Close();
        return boolResult(false);
      }
      return boolResult(p.Open(m_navPath, DxVolumeId(m_navPath)));
    case kDxPause:
      if ((hr = needInt(0)) != S_OK) return hr;
      p.Pause();
      return S_OK;
    case kDxGetVolume:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.Volume());
      return S_OK;
    case kDxSetVolume:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SetVolume(static_cast<int>(a));
      return S_OK;
    case kDxGetSourcePath:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(m_sourcePath);
      return S_OK;
    case kDxSetSourcePath: {
      if ((hr = needString()) != S_OK) return hr;
      std::string nav;
      const int kind = CheckSource(s, &nav);
      m_sourcePath = s;
      m_navPath = kind >= 0 ? nav : std::string();
      m_sourceKind = kind;
      return S_OK;
    }
    case kDxGetResumeMode:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.ResumeMode());
      return S_OK;
    case kDxSetResumeMode:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SetResumeMode(a == 1 ? 1 : 0);
      return S_OK;
    case kDxSaveSnapshot: {
      if ((hr = needString()) != S_OK) return hr;
      std::string file;
      if (!p.SaveSnapshot(s, &file)) return E_FAIL;
      m_snapshotFile = file;
      return S_OK;
    }
    case kDxGetSnapshotFileName:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(m_snapshotFile);
      return S_OK;
    case kDxSelectAudioStream:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SelectAudioStream(static_cast<int>(a));
      return S_OK;
    case kDxSelectSubtitleStream:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SelectSubtitleStream(static_cast<int>(a));
      return S_OK;
    case kDxSelectAngle:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SelectAngle(static_cast<int>(a));
      return S_OK;
    case kDxPlayTitle:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.PlayTitle(static_cast<int>(a));
      return S_OK;
    case kDxShowMenu:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.ShowMenu(static_cast<int>(a));
      return S_OK;
    case kDxGetStatus:
      if ((hr = needInt(1)) != S_OK) return hr;
      *result = CComVariant(static_cast<int>(p.Status(static_cast<int>(a))));
      return S_OK;
    case kDxGetAudioLanguageCount:
    case kDxGetSubtitleLanguageCount:
    case kDxGetAudioLanguageName:
    case kDxGetSubtitleLanguageName: {
      static const char* const kLanguages[] = {"English", "French",   "German",  "Spanish", "Italian",
                                               "Japanese", "Chinese", "Dutch",   "Portuguese", "Russian",
                                               "Swedish", "Korean"};
      constexpr int kCount = static_cast<int>(sizeof kLanguages / sizeof kLanguages[0]);
      if (dispId == kDxGetAudioLanguageCount || dispId == kDxGetSubtitleLanguageCount) {
        if ((hr = needInt(0)) != S_OK) return hr;
        *result = CComVariant(kCount);
        return S_OK;
      }
      if ((hr = needInt(1)) != S_OK) return hr;
      *result = CComVariant(a >= 0 && a < kCount ? std::string(kLanguages[a]) : std::string());
      return S_OK;
    }
    case kDxGetDriveCount:
    case kDxGetDriveName: {
      std::vector<std::string> names;
      {
        std::lock_guard<std::mutex> lock(g_dravionxConfigMutex);
        if (g_dravionxDrives.list) names = g_dravionxDrives.list();
      }
      if (dispId == kDxGetDriveCount) {
        if ((hr = needInt(0)) != S_OK) return hr;
        *result = CComVariant(static_cast<int>(names.size()));
        return S_OK;
      }
      if ((hr = needInt(1)) != S_OK) return hr;
      *result = CComVariant(a >= 0 && a < static_cast<long>(names.size()) ? names[a] : std::string());
      return S_OK;
    }
    case kDxMenuUp:
    case kDxMenuDown:
    case kDxMenuLeft:
    case kDxMenuRight:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.MenuMove(dispId - kDxMenuUp) ? 1 : 0);
      return S_OK;
    case kDxCall102:
      if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
      return boolResult(false);
    case kDxMenuSelect:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.MenuSelect() ? 1 : 0);
      return S_OK;
    case kDxSetPlaySpeed:
      if ((hr = needInt(1)) != S_OK) return hr;
      return boolResult(p.SetSpeed(static_cast<int>(a)));
    case kDxCheckSource: {
      if ((hr = needString()) != S_OK) return hr;
      *result = CComVariant(CheckSource(s, nullptr));
      return S_OK;
    }
    case kDxSetAudioEnvironment:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SetAudioEnvironment(static_cast<int>(a));
      return S_OK;
    case kDxGetSubtitleStreamCount:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(static_cast<int>(p.SubtitleNames().size()));
      return S_OK;
    case kDxGetSubtitleStreamName: {
      if ((hr = needInt(1)) != S_OK) return hr;
      const auto names = p.SubtitleNames();
      *result = CComVariant(a >= 0 && a < static_cast<long>(names.size()) ? names[a] : std::string());
      return S_OK;
    }
    case kDxGetAudioStreamCount:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(static_cast<int>(p.AudioStreamNames().size()));
      return S_OK;
    case kDxGetAudioStreamName: {
      if ((hr = needInt(1)) != S_OK) return hr;
      const auto names = p.AudioStreamNames();
      *result = CComVariant(a >= 0 && a < static_cast<long>(names.size()) ? names[a] : std::string());
      return S_OK;
    }
    case kDxGetAngleCount:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.AngleCount());
      return S_OK;
    case kDxGetAngleName:
      if ((hr = needInt(1)) != S_OK) return hr;
      if (a == -1) {
        *result = CComVariant(std::to_string(p.CurrentAngle()));
      } else {
        *result = CComVariant(a >= 1 && a <= p.AngleCount() ? "Angle " + std::to_string(a) : std::string());
      }
      return S_OK;
    case kDxGetChapterCount:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.ChapterCount());
      return S_OK;
    case kDxGetTitleCount:
      if ((hr = needInt(1)) != S_OK) return hr;
      *result = CComVariant(p.TitleCount());
      return S_OK;
    case kDxGetMenuAvailability:
      if ((hr = needInt(0)) != S_OK) return hr;
      *result = CComVariant(p.MenuAvailability());
      return S_OK;
    case kDxSetRepeatMode:
      if ((hr = needInt(1)) != S_OK) return hr;
      p.SetRepeat(static_cast<int>(a));
      *result = CComVariant(0);
      return S_OK;
    case kDxEnablePlayer:
      if ((hr = needInt(1)) != S_OK) return hr;
      m_enabled = a != 0;
      return S_OK;
    case kDxGetTitleChapterCount:
      if ((hr = needInt(1)) != S_OK) return hr;
      *result = CComVariant(p.TitleChapterCount(static_cast<int>(a)));
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
