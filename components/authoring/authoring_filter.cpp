/*
 * Joins a filter graph to a disc authoring job: bytes arriving on the video and audio input pins
 * go into the job, and the authoring interfaces steer it. A session starts with one of the begin
 * calls, then the graph streams parts in, titles are closed, and a final write turns them into the
 * disc. The end of the inputs closes a part once, and a fresh start from the stopped state rearms
 * that. The job holds the parts and results, while the filter keeps only the caller's callback and
 * two flags.
 */
#include "components/authoring/authoring_filter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/authoring/disc_authoring_job.h"
#include "components/authoring/menu_authoring.h"
#include "idl/dvd_author.h"
#include "platform/graph/base_filter.h"

namespace {

// Marks a preset record at byte 104: GetPreset writes it there and SetPreset refuses a record
// without it.
constexpr char kPresetMagic[4] = {'C', 'V', 'M', 'X'};

class CDVDAuthorFilterObject;

// An input pin that hands its data and its end to the filter.
class CAuthoringInputPin final : public CBaseInputPin {
 public:
  CAuthoringInputPin(CBaseFilter* filter, CDVDAuthorFilterObject* owner, std::u16string name, bool video)
      : CBaseInputPin(filter, std::move(name)), m_owner(owner), m_video(video) {}

 protected:
  // Any type is accepted, since the pin's own video flag and not the media type decides where its
  // bytes go.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  // A plain back pointer that takes no reference; the filter creates its pins and passes itself
  // in.
  CDVDAuthorFilterObject* m_owner;
  bool m_video;
};

class CDVDAuthorFilterObject final : public CBaseFilter,
                                     public IDVDAuthorFilter4,
                                     public IDVDMuxPreset,
                                     public IDVDAuthorImage {
 public:
  CDVDAuthorFilterObject() : CBaseFilter(CLSID_DVDAuthorFilter) {
    AddPin(std::make_unique<CAuthoringInputPin>(this, this, u"Video", true));
    AddPin(std::make_unique<CAuthoringInputPin>(this, this, u"Audio", false));
  }
  ~CDVDAuthorFilterObject() override {
    // Whatever tool still runs ends with the filter.
    m_job.Stop();
    // The functions handed to the job read m_callback, so the job is stopped before this reference
    // is given up.
    if (m_callback) m_callback->Release();
  }

  CORVALA_FORWARD_UNKNOWN

  // ---- data from the pins ------------------------------------------------------------------
  void TakeData(bool video, const std::uint8_t* bytes, std::size_t size) {
    if (video) {
      m_job.AddVideo(bytes, size);
    } else {
      m_job.AddAudio(bytes, size);
    }
  }
  void PinEnded() {
    // The part is complete once every connected input has ended.
    for (int i = 0; i < GetPinCount(); ++i) {
      IPin* raw = nullptr;
      if (GetPin(i, &raw) != S_OK) continue;
      // The cast holds only because the constructor adds no other kind of pin.
      auto* pin = static_cast<CAuthoringInputPin*>(raw);
      // An unconnected pin holds nothing up: with just the video pin connected, its end alone
      // completes the part.
      const bool waiting = pin->IsConnected() && !pin->EndOfStreamSeen();
      // GetPin handed out a reference; the answer is stored first so that it is released on both
      // paths.
      raw->Release();
      if (waiting) return;
    }
    // Two pins ending at the same moment may both find nothing left to wait for; the exchange lets
    // one of them through, so the part is ended once.
    if (m_partEnded.exchange(true)) return;
    if (!m_job.EndPart()) {
      NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      return;
    }
    InputEnded();
  }

  // Stopping the filter while it writes ends the tool that runs or the
  // image writer.
  HRESULT Stop() override {
    // Outside a final write the job is left alone and only the filter stops.
    if (m_writing) m_job.Stop();
    return CBaseFilter::Stop();
  }

  HRESULT Pause() override {
    // Pausing from the running state keeps the flag, otherwise a part that has already ended could
    // be ended again.
    if (State() == State_Stopped) m_partEnded = false;
    return CBaseFilter::Pause();
  }

  // ---- IDVDAuthorFilter ----------------------------------------------------------------------
  HRESULT SetDiscKind(LONG kind) override { return m_job.SetKind(kind) ? S_OK : E_INVALIDARG; }
  HRESULT GetDiscKind(LONG* kind) override {
    if (!kind) return E_POINTER;
    *kind = m_job.Kind();
    return S_OK;
  }
  HRESULT GetRecorderCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetRecorderName(LONG index, char* name) override {
    if (!name) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    std::snprintf(name, kDVDRecorderNameChars, "%s", kAuthoringImageRecorderName);
    return S_OK;
  }
  HRESULT SelectRecorder(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
  // Returns S_OK in both cases, so the result does not tell whether the job was reset.
  HRESULT EndSession() override {
    m_job.Stop();
    // A write still inside the filter keeps its parts and callback.
    if (!m_writing) {
      m_job.Reset();
      HoldCallback(nullptr);
    }
    return S_OK;
  }
  HRESULT BeginWrite(DWORD flags, const char* workFolder, IDVDAuthorCallback* callback) override {
    return Begin(flags, workFolder, nullptr, nullptr, callback);
  }
  // Opens nothing itself: it reports how many parts the job holds, and only after a begin call has
  // succeeded.
  HRESULT BeginPart(LONG, LONG* value) override {
    if (!m_job.Begun()) return E_UNEXPECTED;
    if (value) *value = static_cast<LONG>(m_job.Parts().size());
    return S_OK;
  }
  HRESULT EndTitle(const DVDTitleRecord* record) override {
    if (!record) return E_POINTER;
    std::vector<std::string> chapters;
    if (record->chapters) {
      for (LONG i = 0; i < record->chapterCount && i < 99; ++i) {
        const char* name = record->chapters[i].name;
        // A missing name still adds an empty entry, so later chapters keep their positions. The
        // bounded length keeps a name that fills its buffer without a terminator from being read
        // past its end.
        chapters.push_back(name ? std::string(name, strnlen(name, kDVDChapterNameChars)) : std::string());
      }
    }
    const std::string title = record->title ? std::string(record->title, strnlen(record->title, 260)) : "";
    return m_job.EndTitle(title, std::move(chapters)) ? S_OK : E_FAIL;
  }
  HRESULT FinalWrite(DWORD, const char* volumeLabel, IDVDAuthorCallback* callback) override {
    return Final(volumeLabel, "", callback);
  }
  HRESULT BeginMenuWrite(DWORD flags, LONG, LONG, const char* menuTheme, IFrameDecoder* decoder,
                         const char* workFolder, IDVDAuthorCallback* callback) override {
    return Begin(flags, workFolder, menuTheme, decoder, callback);
  }
  HRESULT FinalWriteWithTitle(DWORD, const DVDTitleRecord* record, const char* volumeLabel,
                              IDVDAuthorCallback* callback) override {
    const std::string title = record && record->title ? std::string(record->title, strnlen(record->title, 260)) : "";
    return Final(volumeLabel, title, callback);
  }
  HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG) override {
    // A count of zero is valid even with a null pointer and hands the job an empty list.
    if (count < 0 || (count > 0 && !frames)) return E_INVALIDARG;
    std::vector<std::int64_t> list(frames, frames + std::min<LONG>(count, 99));
    m_job.SetChapterFrames(std::move(list));
    // Reports how many entries were kept: for a count of 120 the list is cut to 99 and 99 is
    // returned.
    if (value) *value = std::min<LONG>(count, 99);
    return S_OK;
  }
  HRESULT SetValueA(LONG, LONG) override { return S_OK; }
  HRESULT SetValueB(LONG, LONG) override { return S_OK; }

#define AUTHORING_RESERVED(n) \
  HRESULT Reserved##n(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  AUTHORING_RESERVED(7)
  AUTHORING_RESERVED(8)
  AUTHORING_RESERVED(11)
  AUTHORING_RESERVED(12)
  AUTHORING_RESERVED(13)
  AUTHORING_RESERVED(14)
  AUTHORING_RESERVED(15)
  AUTHORING_RESERVED(20)
  AUTHORING_RESERVED(21)
  AUTHORING_RESERVED(22)
  AUTHORING_RESERVED(23)
  AUTHORING_RESERVED(24)
  AUTHORING_RESERVED(25)
  AUTHORING_RESERVED(26)
  AUTHORING_RESERVED(27)
  AUTHORING_RESERVED(28)
  AUTHORING_RESERVED(29)
  AUTHORING_RESERVED(30)
  AUTHORING_RESERVED(34)
  AUTHORING_RESERVED(35)
  AUTHORING_RESERVED(36)
  AUTHORING_RESERVED(37)
  AUTHORING_RESERVED(40)
  AUTHORING_RESERVED(41)
  AUTHORING_RESERVED(42)
#undef AUTHORING_RESERVED

  // ---- IDVDMuxPreset ------------------------------------------------------------------------
  HRESULT GetPresetCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 4;
    return S_OK;
  }
  HRESULT GetCurrentPreset(LONG* number) override {
    if (!number) return E_POINTER;
    *number = m_job.MuxPreset();
    return S_OK;
  }
  // Has no defaults of its own; it sets the job's current disc kind again.
  HRESULT ResetPreset() override { return m_job.SetKind(m_job.Kind()) ? S_OK : E_FAIL; }
  HRESULT SetPreset(const DVDMuxPresetRecord* record) override {
    if (!record) return E_POINTER;
    if (std::memcmp(record->bytes + 104, kPresetMagic, 4) != 0) return E_INVALIDARG;
    LONG number = 0;
    // Only the number is taken from the record; changes to the mux type or sector size in it have
    // no effect.
    std::memcpy(&number, record->bytes, 4);
    return m_job.SetMuxPreset(number) ? S_OK : E_INVALIDARG;
  }
  HRESULT GetPreset(LONG number, DVDMuxPresetRecord* record) override {
    if (!record) return E_POINTER;
    // The valid numbers have gaps, so counting up from zero to the preset count does not reach
    // them all.
    if (number != 1 && number != 3 && number != 4 && number != 8) return E_INVALIDARG;
    *record = DVDMuxPresetRecord{};
    // Number, mux type and sector size; the tail marks a record of ours.
    const LONG muxType = number == 1 ? 1 : number == 3 ? 2 : 4;
    // Preset 3, for example, gives 3, 2 and 2324 in the first twelve bytes. Presets 4 and 8 both
    // give type 4 and 2048, and differ in their number alone.
    const LONG sector = number == 4 || number == 8 ? 2048 : 2324;
    std::memcpy(record->bytes, &number, 4);
    std::memcpy(record->bytes + 4, &muxType, 4);
    std::memcpy(record->bytes + 8, &sector, 4);
    std::memcpy(record->bytes + 104, kPresetMagic, 4);
    return S_OK;
  }

  // ---- IDVDAuthorImage ------------------------------------------------------------------------
  HRESULT SetImageFolder(const char* folder) override {
    if (m_writing) return E_UNEXPECTED;
    m_job.SetImageFolder(folder ? folder : "");
    return S_OK;
  }
  HRESULT GetImagePath(char* path, LONG chars) override {
    if (!path || chars <= 0) return E_POINTER;
    // Cleared before the other checks, so a failed call leaves an empty string.
    path[0] = '\0';
    if (m_writing) return E_UNEXPECTED;
    const std::string& image = m_job.ImagePath();
    if (image.empty()) return E_FAIL;
    // The terminator needs room too: a path of 20 characters needs a buffer of at least 21.
    if (image.size() >= static_cast<std::size_t>(chars)) return E_INVALIDARG;
    std::memcpy(path, image.c_str(), image.size() + 1);
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IDVDAuthorFilter || riid == IID_IDVDAuthorFilter2 || riid == IID_IDVDAuthorFilter3 ||
        riid == IID_IDVDAuthorFilter4) {
      // With several bases each interface has its own address inside the object, so the cast must
      // come before the pointer turns into void*. One pointer serves all four versions, which
      // relies on the fourth extending the earlier ones.
      return static_cast<IDVDAuthorFilter4*>(this);
    }
    if (riid == IID_IDVDMuxPreset) return static_cast<IDVDMuxPreset*>(this);
    if (riid == IID_IDVDAuthorImage) return static_cast<IDVDAuthorImage*>(this);
    return nullptr;
  }

 private:
  void HoldCallback(IDVDAuthorCallback* callback) {
    // Taking the new reference first keeps the object alive when the same callback is passed
    // again. Null just drops the old one.
    if (callback) callback->AddRef();
    if (m_callback) m_callback->Release();
    m_callback = callback;
  }

  HRESULT Begin(DWORD, const char* workFolder, const char* menuTheme, IFrameDecoder* decoder,
                IDVDAuthorCallback* callback) {
    if (!workFolder) return E_INVALIDARG;
    // No tool of this system writes DVD-VR.
    if (m_job.Kind() == kDVDKindMinusVR) return E_NOTIMPL;
    // Held before the job begins, so that a status sent during the begin already reaches it; it
    // stays held if the begin fails.
    HoldCallback(callback);
    m_job.SetMenuBuilder(MakeMenuBuilder(decoder));
    // The callback of the moment: the final write may bring another one.
    const bool ok = m_job.Begin(
        workFolder, menuTheme ? menuTheme : "",
        [this](int code) {
          if (m_callback) m_callback->OnStatus(code);
        },
        [this](int percent) {
          if (m_callback) m_callback->OnProgress(percent, 0);
        });
    return ok ? S_OK : E_FAIL;
  }

  HRESULT Final(const char* volumeLabel, const std::string& discTitle, IDVDAuthorCallback* callback) {
    if (!m_job.Begun()) return E_UNEXPECTED;
    // Without a callback here, the one from the begin call goes on receiving status and progress.
    if (callback && callback != m_callback) HoldCallback(callback);
    // True exactly while the job's final write runs. Calls from other threads look at it: Stop
    // then ends the job, EndSession skips its reset, and the image folder and path calls are
    // refused.
    m_writing = true;
    const bool ok = m_job.FinalWrite(volumeLabel ? volumeLabel : "", discTitle);
    m_writing = false;
    if (!ok) std::fprintf(stderr, "authoring: the final write failed\n%s\n", m_job.Trace().c_str());
    return ok ? S_OK : E_FAIL;
  }

  CDiscAuthoringJob m_job;
  IDVDAuthorCallback* m_callback = nullptr;
  std::atomic<bool> m_writing{false};
  std::atomic<bool> m_partEnded{false};
};

HRESULT CAuthoringInputPin::OnReceive(IMediaSample* sample) {
  BYTE* bytes = nullptr;
  if (sample->GetPointer(&bytes) != S_OK || !bytes) return E_POINTER;
  const LONG length = sample->GetActualDataLength();
  // An empty sample is accepted and ignored. The check also keeps a negative length from becoming
  // a huge size in the cast.
  if (length > 0) m_owner->TakeData(m_video, bytes, static_cast<std::size_t>(length));
  return S_OK;
}

HRESULT CAuthoringInputPin::OnEndOfStream() {
  m_owner->PinEnded();
  return S_OK;
}

}  // namespace

HRESULT CreateDVDAuthorFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The smart pointer keeps a reference during the query, so a filter that does not support riid
  // is let go on return instead of leaking.
  CComPtr<IBaseFilter> filter(new CDVDAuthorFilterObject());
  return filter->QueryInterface(riid, out);
}
