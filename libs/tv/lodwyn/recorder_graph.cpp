/*
 * Builds the filter graph of one recording in one of two shapes: encoders, MPEG multiplexer and
 * file writer, or codecs bound by name, AVI multiplexer and file writer. Both builders work from
 * the source end towards the file: a filter is created, set up, added to the graph and joined to
 * the one before, and its free output pin is carried on to the next step. A null pin leaves its
 * stream out. On failure they return at once and leave the filters already added in the graph for
 * the caller to remove.
 */
#include "libs/tv/lodwyn/recorder_graph.h"

#include <array>
#include <cstring>
#include <vector>

#include "idl/lodwyn.h"
#include "idl/recorder_filters.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/device_moniker.h"
#include "platform/win/module_path.h"

namespace {

HRESULT CreateRecorderFilter(const CLSID& clsid, CComPtr<IBaseFilter>& filter) {
  // The old filter is let go first, since the call below writes straight into the smart pointer
  // and would lose its reference.
  filter.Release();
  return CobindCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter.p));
}

HRESULT BindRecorderFilter(const std::u16string& displayName, CComPtr<IBaseFilter>& filter) {
  filter.Release();
  CComPtr<IBindCtx> context;
  HRESULT hr = CreateBindCtx(0, &context.p);
  if (FAILED(hr)) return hr;
  CComPtr<IMoniker> moniker;
  ULONG eaten = 0;
  hr = MkParseDisplayName(context, displayName.c_str(), &eaten, &moniker.p);
  if (FAILED(hr)) return hr;
  return moniker->BindToObject(context, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter.p));
}

// Gives null when the filter lacks the interface and puts the reason in *result. The caller
// decides what that means: the MPEG encoders and multiplexer cannot go on without it, while the
// MPEG writer and the AVI codecs are then used unconfigured.
CComPtr<IRyxSetValue> ConfigOf(IBaseFilter* filter, const IID& iid, HRESULT* result) {
  CComPtr<IRyxSetValue> config;
  *result = filter->QueryInterface(iid, reinterpret_cast<void**>(&config.p));
  return config;
}

// The first pin of a direction that is not connected yet.
CComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    CComPtr<IPin> pin, peer;
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(filter->GetPin(i, &pin.p)) || FAILED(pin->QueryDirection(&direction)) || direction != wanted) continue;
    // Only VFW_E_NOT_CONNECTED counts as free, so another error passes the pin over. After one
    // input of a multiplexer is joined, the next call finds its next free one.
    if (pin->ConnectedTo(&peer.p) == VFW_E_NOT_CONNECTED) return pin;
  }
  return nullptr;
}

// ConnectDirect puts no filter in between and needs both filters in the graph already, so
// downstream has to be added first. The null media type leaves the choice to the pins, and any
// failure is reported as LODWYN_E_CONNECT.
HRESULT ConnectInto(IGraphBuilder* graph, IPin* output, IBaseFilter* downstream) {
  CComPtr<IPin> input = FreePin(downstream, PINDIR_INPUT);
  if (!input) return LODWYN_E_CONNECT;
  return SUCCEEDED(graph->ConnectDirect(output, input, nullptr)) ? S_OK : LODWYN_E_CONNECT;
}

void PutInt32(BYTE* block, std::size_t offset, std::int32_t value) { std::memcpy(block + offset, &value, 4); }

// The multiplexer's stream type when only one stream is recorded.
std::int32_t MuxStreamType(const RecordingParameters& p, bool bothStreams) {
  const std::int32_t type = p.video[25];
  if (bothStreams) return type;
  // With video[25] at 3, a recording of both streams passes 3 and one of a single stream passes 1.
  if (type == 2) return 0;
  if (type == 3) return 1;
  return type;
}

// Keeps the values whose addresses go with set-value calls alive while the
// filters read them (they copy them during the call).
struct RecorderConfigBlocks {
  std::array<BYTE, kMpegVideoBlockSize> video{};
  std::uint64_t writerLimit = 0x3FFFFFFFFFCull;
  std::uint32_t writerField = 0;
  std::string logPath;
};

}  // namespace

// The block is cleared first so that the places not written below, such as offset 356, read as
// zero. Each value takes four bytes in the machine's own order; the last starts at 368, so the
// block must hold at least 372 bytes.
void FillMpegVideoBlock(const RecordingParameters& p, BYTE* block) {
  std::memset(block, 0, kMpegVideoBlockSize);
  const auto& v = p.video;
  const auto& m = p.mux;
  PutInt32(block, 312, v[4]);
  PutInt32(block, 308, v[13]);
  PutInt32(block, 344, v[3]);
  PutInt32(block, 332, v[11]);
  PutInt32(block, 348, v[6]);
  PutInt32(block, 352, v[5]);
  PutInt32(block, 324, v[2]);
  PutInt32(block, 320, v[1]);
  PutInt32(block, 360, v[8]);
  PutInt32(block, 364, v[9]);
  PutInt32(block, 316, v[12]);
  PutInt32(block, 328, m[0]);
  PutInt32(block, 336, m[1]);
  PutInt32(block, 340, m[2]);
  PutInt32(block, 368, m[3]);
}

HRESULT BuildMpegRecordingGraph(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, const std::u16string& target,
                                const RecordingParameters& p) {
  if (!graph) return E_POINTER;
  if (!p.settingsSet) return E_INVALIDARG;
  RecorderConfigBlocks blocks;
  const auto& v = p.video;
  HRESULT hr = S_OK;
  CComPtr<IPin> videoOut, audioOut;

  if (videoPin) {
    CComPtr<IBaseFilter> encoder;
    if (FAILED(CreateRecorderFilter(CLSID_RyxMpegVideoEncoder, encoder))) return LODWYN_E_VIDEO_ENCODER;
    CComPtr<IRyxSetValue> config = ConfigOf(encoder, IID_RyxMpegVideoConfig, &hr);
    if (!config) return FAILED(hr) ? hr : E_UNEXPECTED;
    FillMpegVideoBlock(p, blocks.video.data());
    // The address travels as an integer, and the block lives on this function's stack only until
    // it returns. This is the one setting whose failure ends the build; the results of those after
    // it are not looked at.
    hr = config->SetValue(3843, reinterpret_cast<LONG_PTR>(blocks.video.data()));
    if (FAILED(hr)) return hr;
    // The value steps down as v[1] grows: 704 gives 8, 1280 gives 6, 1920 gives 4.
    config->SetValue(26, v[1] >= 1920 ? 4 : v[1] >= 720 ? 6 : 8);
    config->SetValue(10, 1);
    hr = graph->AddFilter(encoder, u"MPEG Video Encoder");
    if (FAILED(hr)) return hr;
    if (FAILED(ConnectInto(graph, videoPin, encoder))) return LODWYN_E_CONNECT;
    // The encoder pointer ends with this block; the graph, which now holds the filter, keeps it
    // alive for videoOut.
    videoOut = FreePin(encoder, PINDIR_OUTPUT);
    if (!videoOut) return E_UNEXPECTED;
  }

  if (audioPin) {
    CComPtr<IBaseFilter> encoder;
    hr = CreateRecorderFilter(CLSID_RyxMpegAudioEncoder, encoder);
    if (FAILED(hr)) return hr;
    CComPtr<IRyxSetValue> config = ConfigOf(encoder, IID_RyxMpegAudioConfig, &hr);
    if (!config) return FAILED(hr) ? hr : E_UNEXPECTED;
    config->SetValue(257, v[14]);
    config->SetValue(258, v[17]);
    config->SetValue(259, v[15]);
    config->SetValue(260, v[16]);
    config->SetValue(261, static_cast<LONG_PTR>(p.offeredAudio.nSamplesPerSec));
    config->SetValue(264, 0);
    hr = graph->AddFilter(encoder, u"MPEG Audio Encoder");
    if (FAILED(hr)) return hr;
    if (FAILED(ConnectInto(graph, audioPin, encoder))) return LODWYN_E_CONNECT;
    audioOut = FreePin(encoder, PINDIR_OUTPUT);
    if (!audioOut) return E_UNEXPECTED;
  }

  CComPtr<IBaseFilter> muxer;
  hr = CreateRecorderFilter(CLSID_RyxMpegMuxer, muxer);
  if (FAILED(hr)) return hr;
  {
    CComPtr<IRyxSetValue> config = ConfigOf(muxer, IID_RyxMpegMuxConfig, &hr);
    if (!config) return FAILED(hr) ? hr : E_UNEXPECTED;
    config->SetValue(518, 0);
    config->SetValue(513, v[21]);
    config->SetValue(514, v[22]);
    config->SetValue(515, MuxStreamType(p, videoPin && audioPin));
    config->SetValue(516, v[23]);
    config->SetValue(517, v[24]);
    config->SetValue(521, p.mux[34]);
  }
  hr = graph->AddFilter(muxer, u"MPEG Muxer");
  if (FAILED(hr)) return hr;
  // Audio is joined first and so gets the multiplexer's first free input, video the next. The AVI
  // graph does it the other way round.
  if (audioOut && FAILED(ConnectInto(graph, audioOut, muxer))) return LODWYN_E_CONNECT;
  if (videoOut && FAILED(ConnectInto(graph, videoOut, muxer))) return LODWYN_E_CONNECT;
  CComPtr<IPin> muxOut = FreePin(muxer, PINDIR_OUTPUT);
  if (!muxOut) return E_UNEXPECTED;

  CComPtr<IBaseFilter> writer;
  if (FAILED(CreateRecorderFilter(CLSID_RyxMpegFileWriter, writer))) return LODWYN_E_FILE_WRITER;
  {
    CComPtr<IRyxSetValue> config = ConfigOf(writer, IID_RyxMpegWriterConfig, &hr);
    if (config) {
      blocks.writerField = static_cast<std::uint32_t>(p.mux[49]);
      config->SetValue(1280, reinterpret_cast<LONG_PTR>(&blocks.writerLimit));
      config->SetValue(1281, reinterpret_cast<LONG_PTR>(&blocks.writerField));
    }
  }
  CComPtr<IFileSinkFilter> sink;
  hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink.p));
  if (FAILED(hr)) return hr;
  hr = sink->SetFileName(target.c_str(), nullptr);
  if (FAILED(hr)) return hr;
  hr = graph->AddFilter(writer, u"Brannock File Writer");
  if (FAILED(hr)) return hr;
  return ConnectInto(graph, muxOut, writer);
}

namespace {

class CRecorderPropertyBag final : public CComObjectBase<CRecorderPropertyBag, IPropertyBagLite> {
 public:
  HRESULT Read(const char* name, std::string* value) override {
    if (!name || !value) return E_POINTER;
    // The null test above has to come first, since a string_view cannot be made from null. The
    // comparison is of the text, not the pointer. INFO/ISFT is the AVI tag naming the writing
    // software, and other names are refused.
    if (std::string_view(name) != "INFO/ISFT") return E_INVALIDARG;
    *value = "Brannock";
    return S_OK;
  }
};

}  // namespace

HRESULT BuildAviRecordingGraph(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, const std::u16string& target,
                               const RecordingParameters& p) {
  if (!graph) return E_POINTER;
  if (!p.settingsSet) return E_INVALIDARG;
  RecorderConfigBlocks blocks;
  const auto& v = p.video;
  const auto& m = p.mux;
  HRESULT hr = S_OK;
  CComPtr<IPin> videoOut, audioOut;

  if (videoPin) {
    CComPtr<IBaseFilter> encoder;
    // Unlike the MPEG graph, which has fixed encoder classes, the codec here is whatever filter
    // the display name in the parameters leads to.
    if (FAILED(BindRecorderFilter(p.videoMoniker, encoder))) return LODWYN_E_VIDEO_ENCODER;
    CComPtr<IRyxSetValue> config = ConfigOf(encoder, IID_RyxMpeg4VideoConfig, &hr);
    if (config) {
      config->SetValue(5, v[12]);
      config->SetValue(6, v[4]);
      config->SetValue(7, v[13]);
      config->SetValue(9, v[11]);
      config->SetValue(18, m[0]);
      config->SetValue(11, v[6]);
      config->SetValue(12, v[5]);
      config->SetValue(13, v[8]);
      config->SetValue(14, v[9]);
      config->SetValue(69, v[25]);
      config->SetValue(70, v[22]);
      config->SetValue(10, 1);
      config->SetValue(20, 0);
      static constexpr DWORD kExtraIds[] = {71, 64, 75, 72, 68, 67};
      // The ids and mpeg4Extra pair by position: 71 takes entry 0, 64 entry 1, and 67 entry 5.
      // Changing the order of one list needs the same change in the other.
      for (std::size_t i = 0; i < 6; ++i) config->SetValue(kExtraIds[i], p.mpeg4Extra[i]);
      config->SetValue(79, 1);
      config->SetValue(126, 1);
      // The path is stored in blocks so that the characters behind c_str() outlive the SetValue
      // call.
      blocks.logPath = PathJoin(GetUserDataFolder(), "ryxmpeg4.log");
      config->SetValue(21, reinterpret_cast<LONG_PTR>(blocks.logPath.c_str()));
    }
    hr = graph->AddFilter(encoder, u"RYX Mpeg4 Video Encoder");
    if (FAILED(hr)) return hr;
    if (FAILED(ConnectInto(graph, videoPin, encoder))) return LODWYN_E_CONNECT;
    videoOut = FreePin(encoder, PINDIR_OUTPUT);
    if (!videoOut) return E_UNEXPECTED;
  }

  if (audioPin) {
    if (!p.audioMoniker.empty()) {
      CComPtr<IBaseFilter> encoder;
      if (FAILED(BindRecorderFilter(p.audioMoniker, encoder))) return LODWYN_E_AUDIO_CODEC;
      // Audio codecs need not offer the configuration interface.
      CComPtr<IRyxSetValue> config = ConfigOf(encoder, IID_RyxMpegAudioConfig, &hr);
      if (config) {
        config->SetValue(257, v[14]);
        config->SetValue(258, v[17]);
        config->SetValue(259, 0);
        config->SetValue(260, 75);
        config->SetValue(261, v[14] == 3 ? 0 : static_cast<LONG_PTR>(p.offeredAudio.nSamplesPerSec));
        config->SetValue(264, 0);
      }
      hr = graph->AddFilter(encoder, u"Audio Encoder");
      if (FAILED(hr)) return hr;
      if (FAILED(ConnectInto(graph, audioPin, encoder))) return LODWYN_E_CONNECT;
      audioOut = FreePin(encoder, PINDIR_OUTPUT);
      if (!audioOut) return E_UNEXPECTED;
    } else {
      // No codec is named, so the source pin goes straight to the multiplexer and the audio is
      // written as it comes.
      audioOut = audioPin;
    }
  }

  CComPtr<IBaseFilter> muxer;
  hr = CreateRecorderFilter(CLSID_AviDest, muxer);
  if (FAILED(hr)) return hr;
  hr = graph->AddFilter(muxer, u"AVI Muxer");
  if (FAILED(hr)) return hr;
  {
    CComPtr<IPersistMediaPropertyBag> persist;
    if (SUCCEEDED(muxer->QueryInterface(IID_IPersistMediaPropertyBag, reinterpret_cast<void**>(&persist.p)))) {
      CComPtr<CRecorderPropertyBag> bag = CRecorderPropertyBag::Make();
      persist->Load(bag, nullptr);
    }
    // Interleaving needs two streams, so a single one leaves the multiplexer's settings alone.
    if (videoOut && audioOut) {
      CComPtr<IConfigInterleaving> interleave;
      if (SUCCEEDED(muxer->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleave.p)))) {
        interleave->put_Mode(static_cast<InterleavingMode>(p.interleaveMode));
        LONGLONG period = 0, preroll = 0;
        // The present values are read first because put_Interleaving takes both at once. A
        // parameter of -1 keeps the multiplexer's own: with period -1 and preroll 0 only the
        // preroll is replaced.
        interleave->get_Interleaving(&period, &preroll);
        if (p.interleavePeriod != -1) period = p.interleavePeriod;
        if (p.interleavePreroll != -1) preroll = p.interleavePreroll;
        interleave->put_Interleaving(&period, &preroll);
      }
    }
    CComPtr<IConfigAviMux> avi;
    if (SUCCEEDED(muxer->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&avi.p)))) {
      avi->SetOutputCompatibilityIndex(p.compatibilityIndex);
    }
  }
  if (videoOut && FAILED(ConnectInto(graph, videoOut, muxer))) return LODWYN_E_CONNECT;
  if (audioOut && FAILED(ConnectInto(graph, audioOut, muxer))) return LODWYN_E_CONNECT;
  CComPtr<IPin> muxOut = FreePin(muxer, PINDIR_OUTPUT);
  if (!muxOut) return E_UNEXPECTED;

  CComPtr<IBaseFilter> writer;
  hr = CreateRecorderFilter(CLSID_FileWriter, writer);
  if (FAILED(hr)) return hr;
  CComPtr<IFileSinkFilter2> sink;
  hr = writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink.p));
  if (FAILED(hr)) return hr;
  hr = sink->SetFileName(target.c_str(), nullptr);
  if (FAILED(hr)) return hr;
  // SetMode belongs to IFileSinkFilter2, not to the IFileSinkFilter used for the MPEG writer. It
  // decides whether an existing file is overwritten, and a failure here does not end the build.
  sink->SetMode(p.writerMode);
  hr = graph->AddFilter(writer, u"File Writer");
  if (FAILED(hr)) return hr;
  return ConnectInto(graph, muxOut, writer);
}
