/*
 * Drives one disc copy engine at a time for the client. SetSource tries the makers of the probe
 * list in turn and holds the first engine that accepts the path; the other operations then go to
 * that engine. Plain forwards answer E_FAIL while no engine is held, while gated calls first ask
 * the engine for its disc type and answer E_NOTIMPL when it differs. The ASPI mode and notify
 * window are kept here and outlast an engine. Other settings reach only the engine held at the
 * time, so they must follow SetSource and be given again after the next one.
 */
#include "libs/copyengine/control/tamsik_control.h"

#include <new>
#include <utility>

namespace {

// The discs the gated calls apply to.
constexpr ULONG kAudioCdType = COPY_DISC_AUDIO_CD;
constexpr ULONG kDvdVideoType = COPY_DISC_DVD_VIDEO;
// The value a disc type query starts from, which no engine answers, so an
// engine that writes nothing never passes a gate.
constexpr ULONG kNoDiscType = 0xFFFFFFFEu;

}  // namespace

// Forwards to the engine operation of the same meaning; E_FAIL without one.
#define CORVALA_FORWARD(call)        \
  do {                               \
    if (!m_engine) return E_FAIL;    \
    return m_engine->call;           \
  } while (0)

CTamsikControl::CTamsikControl() : CTamsikControl(TamsikEngineProbeList()) {}

CTamsikControl::CTamsikControl(std::vector<CopyEngineMaker> probeList) : m_probeList(std::move(probeList)) {}

// Destroying the engine stops and joins its copy thread, so releasing the control during a copy
// blocks until that thread has ended.
CTamsikControl::~CTamsikControl() { Close(); }

// Asks the engine afresh on each call and judges only the value written, not the result code. True
// also guarantees that an engine is held, which lets the gated methods use m_engine without a
// check of their own.
bool CTamsikControl::DiscTypeIs(ULONG required) const {
  if (!m_engine) return false;
  ULONG type = kNoDiscType;
  (void)m_engine->GetDiscType(&type);
  return type == required;
}

HRESULT CTamsikControl::Open(ULONG dwASPIMode) {
  // The mode is handed over only when SetSource creates an engine, so a change is refused while
  // one is held; Close has to come first.
  if (m_engine) return E_FAIL;
  m_aspiMode = dwASPIMode;
  return S_OK;
}

HRESULT CTamsikControl::Close() {
  m_engine.reset();
  return S_OK;
}

HRESULT CTamsikControl::SetSource(BSTR bstrPathName) {
  // The old engine goes before the path is checked, so even a null path or a failed probe leaves
  // the control without an engine.
  m_engine.reset();
  if (!bstrPathName) return E_FAIL;
  for (const CopyEngineMaker& make : m_probeList) {
    std::unique_ptr<CCopyEngine> engine;
    try {
      engine = make();
    } catch (const std::bad_alloc&) {
      // Running out of memory ends the whole probe: going on could let a later engine claim a disc
      // that this one, earlier in the order, would have taken.
      return E_OUTOFMEMORY;
    }
    if (!engine) return E_OUTOFMEMORY;
    m_engine = std::move(engine);
    (void)m_engine->SetASPIMode(m_aspiMode);
    (void)m_engine->SetNotifyWindow(m_notifyWindow);
    // The mode and window are set before this call so that the engine already has them while it
    // examines the source. The first success wins, which makes the order of the probe list decide
    // between engines that would both accept a path.
    if (SUCCEEDED(m_engine->SetSource(bstrPathName))) return S_OK;
    // Destroys the refusing engine before the next is made, so two never exist together, and
    // leaves none held when the last one refuses.
    m_engine.reset();
  }
  return E_FAIL;
}

// The macro returns on both of its paths, so a statement placed after it would not run. Arguments
// pass through without checks here; ranges and null pointers are the engine's to judge.
HRESULT CTamsikControl::SetTarget(BSTR path) { CORVALA_FORWARD(SetTarget(path)); }
HRESULT CTamsikControl::SetDiscVolumeName(BSTR name) { CORVALA_FORWARD(SetDiscVolumeName(name)); }
HRESULT CTamsikControl::SetStagingDirectory(BSTR path) { CORVALA_FORWARD(SetStagingDirectory(path)); }
HRESULT CTamsikControl::MarkTitle(ULONG title, LONG state) { CORVALA_FORWARD(MarkTitle(title, state)); }
HRESULT CTamsikControl::DeleteTitle(ULONG title) { CORVALA_FORWARD(DeleteTitle(title)); }
HRESULT CTamsikControl::MarkChapter(ULONG title, ULONG chapter, LONG state) {
  CORVALA_FORWARD(MarkChapter(title, chapter, state));
}
HRESULT CTamsikControl::MarkAngle(ULONG title, ULONG angle, LONG state) {
  CORVALA_FORWARD(MarkAngle(title, angle, state));
}
HRESULT CTamsikControl::MarkAudioStream(ULONG title, ULONG audio, LONG state) {
  CORVALA_FORWARD(MarkAudioStream(title, audio, state));
}
HRESULT CTamsikControl::MarkSubPictureStream(ULONG title, ULONG subPicture, LONG state) {
  CORVALA_FORWARD(MarkSubPictureStream(title, subPicture, state));
}
HRESULT CTamsikControl::SetOption(ULONG option, LONG state) { CORVALA_FORWARD(SetOption(option, state)); }

HRESULT CTamsikControl::SetNotifyWindow(HWND window) {
  // Stored before the engine check, so a window given ahead of SetSource succeeds and reaches each
  // engine probed later, and one given during a copy reaches the current engine as well.
  m_notifyWindow = window;
  if (!m_engine) return S_OK;
  return m_engine->SetNotifyWindow(window);
}

HRESULT CTamsikControl::SetTitleName(ULONG title, BSTR name) { CORVALA_FORWARD(SetTitleName(title, name)); }
HRESULT CTamsikControl::SetTitleQuality(ULONG title, ULONG level) {
  CORVALA_FORWARD(SetTitleQuality(title, level));
}
HRESULT CTamsikControl::ResetTitleQuality() { CORVALA_FORWARD(ResetTitleQuality()); }

HRESULT CTamsikControl::ResetBitrate() {
  // With no engine held this gate also fails, so the answer is E_NOTIMPL here, not the E_FAIL of
  // the plain forwards.
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->ResetBitrate();
}

HRESULT CTamsikControl::SetBitrate(ULONG title, ULONG chapter, ULONG bitrate) {
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->SetBitrate(title, chapter, bitrate);
}

HRESULT CTamsikControl::SetPartitionSize(ULONGLONG bytes) {
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->SetPartitionSize(bytes);
}

HRESULT CTamsikControl::SetMenuTVSystem(VIDEO_TV_SYSTEM tvSystem) {
  // Engines see only 0 or 1: a tvSystem of 2 arrives as 1.
  CORVALA_FORWARD(SetMenuTVSystem(tvSystem != 0 ? 1 : 0));
}

HRESULT CTamsikControl::Reset(LONG state) { CORVALA_FORWARD(Reset(state)); }
HRESULT CTamsikControl::Start() { CORVALA_FORWARD(Start()); }
HRESULT CTamsikControl::StartEx() { CORVALA_FORWARD(StartEx()); }
HRESULT CTamsikControl::Resume() { CORVALA_FORWARD(Resume()); }
HRESULT CTamsikControl::Stop() { CORVALA_FORWARD(Stop()); }
HRESULT CTamsikControl::Parse() { CORVALA_FORWARD(Parse()); }
// The server keeps no per-module resource state to select: its strings and
// pictures are found beside the module whatever thread calls.
HRESULT CTamsikControl::EnablePreview(LONG enable, HWND window) { CORVALA_FORWARD(EnablePreview(enable, window)); }
HRESULT CTamsikControl::SetFileSystem(ULONG fileSystem) { CORVALA_FORWARD(SetFileSystem(fileSystem)); }

// ---- ICopyInfoQuery ----------------------------------------------------------------------------

HRESULT CTamsikControl::GetDiscType(ULONG* type, ULONG* version) {
  if (!m_engine) return E_FAIL;
  // Bitwise OR calls both getters even if one fails, in no guaranteed order, and keeps the failure
  // bit of either. Two different failures can merge into a code that is neither: 0x80070057 |
  // 0x80004005 gives 0x80074057. Callers should therefore test with FAILED, not compare codes.
  return m_engine->GetDiscType(type) | m_engine->GetDiscVersion(version);
}

HRESULT CTamsikControl::GetDiscInfo(BSTR* volumeName, ULONG* volumeCount, ULONG* volumeNumber, ULONG* layout,
                                    ULONG* titleCount) {
  if (!m_engine) return E_FAIL;
  // Separate statements fix the order of the four queries. A failure does not stop the later ones,
  // so some outputs may be filled although the combined result is a failure.
  HRESULT hr = m_engine->GetDiscVolumeName(volumeName);
  hr |= m_engine->GetVolumeInfo(volumeCount, volumeNumber);
  hr |= m_engine->GetDiscLayout(layout);
  hr |= m_engine->GetTitleCount(titleCount);
  return hr;
}

HRESULT CTamsikControl::GetChapterCount(ULONG title, ULONG* count) { CORVALA_FORWARD(GetChapterCount(title, count)); }
HRESULT CTamsikControl::GetAngleCount(ULONG title, ULONG* count) { CORVALA_FORWARD(GetAngleCount(title, count)); }
HRESULT CTamsikControl::GetVideoAttributes(ULONG title, CopyVideoAttributes* attributes) {
  CORVALA_FORWARD(GetVideoAttributes(title, attributes));
}
HRESULT CTamsikControl::GetAudioStreams(ULONG title, ULONG* count, CopyAudioStream* streams) {
  CORVALA_FORWARD(GetAudioStreams(title, count, streams));
}
HRESULT CTamsikControl::GetSubPictureStreams(ULONG title, ULONG* count, CopySubPictureStream* streams) {
  CORVALA_FORWARD(GetSubPictureStreams(title, count, streams));
}
HRESULT CTamsikControl::GetTitleName(ULONG title, BSTR* name) { CORVALA_FORWARD(GetTitleName(title, name)); }
HRESULT CTamsikControl::GetChapterName(ULONG title, ULONG chapter, BSTR* name) {
  CORVALA_FORWARD(GetChapterName(title, chapter, name));
}

HRESULT CTamsikControl::GetReserved(ULONG* first, ULONG* second) {
  if (!m_engine) return E_FAIL;
  return m_engine->GetReserved9(first) | m_engine->GetReserved16(second);
}

HRESULT CTamsikControl::GetTitleInfo(ULONG title, ULONGLONG* duration, ULONGLONG* size) {
  if (!m_engine) return E_FAIL;
  // A failure doesn't tell which half failed, so neither output can be relied on then.
  return m_engine->GetTitleDuration(title, duration) | m_engine->GetTitleSize(title, size);
}

HRESULT CTamsikControl::GetChapterInfo(ULONG title, ULONG chapter, ULONGLONG* duration, ULONGLONG* size) {
  if (!m_engine) return E_FAIL;
  return m_engine->GetChapterDuration(title, chapter, duration) | m_engine->GetChapterSize(title, chapter, size);
}

HRESULT CTamsikControl::GetTotalSize(ULONGLONG* bytes) { CORVALA_FORWARD(GetTotalSize(bytes)); }
HRESULT CTamsikControl::GetTitleQuality(ULONG title, ULONG* quality) {
  CORVALA_FORWARD(GetTitleQuality(title, quality));
}

HRESULT CTamsikControl::GetBitrate(ULONG title, ULONG chapter, ULONG* bitrate) {
  // A refused gate leaves *bitrate unwritten.
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->GetBitrate(title, chapter, bitrate);
}

HRESULT CTamsikControl::GetPartitionSize(ULONGLONG* bytes) {
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->GetPartitionSize(bytes);
}

HRESULT CTamsikControl::GetMenuSize(ULONGLONG* first, ULONGLONG* bytes) { CORVALA_FORWARD(GetMenuSize(first, bytes)); }

HRESULT CTamsikControl::GetTitleSetSizes(ULONG titleSet, ULONGLONG* sourceBytes, ULONGLONG* targetBytes) {
  // The only gate here that wants DVD-Video; the others want an audio CD.
  if (!DiscTypeIs(kDvdVideoType)) return E_NOTIMPL;
  return m_engine->GetTitleSetSizes(titleSet, sourceBytes, targetBytes);
}

HRESULT CTamsikControl::GetTitlePlaybackType(ULONG title, CopyPlaybackType* playbackType) {
  // Not gated by disc type: an engine without its own body answers E_NOTIMPL through the base
  // default.
  CORVALA_FORWARD(GetTitlePlaybackType(title, playbackType));
}

HRESULT CTamsikControl::StartDiscLookup(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d, ULONG_PTR e) {
  if (!DiscTypeIs(kAudioCdType)) return E_NOTIMPL;
  return m_engine->StartDiscLookup(a, b, c, d, e);
}

#undef CORVALA_FORWARD
