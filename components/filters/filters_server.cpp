// The recorder filters' server: class objects by class id, and the
// registration of the classes and of the moniker entries of the encoders
// bound by name.

#include <string>

#include "components/filters/avi_path_filters.h"
#include "components/filters/file_writer_filter.h"
#include "components/filters/filter_call_log.h"
#include "components/filters/mpeg_audio_encoder_filter.h"
#include "components/filters/mpeg_file_source.h"
#include "components/filters/mpeg_splitter_filter.h"
#include "components/filters/mpeg_muxer_filter.h"
#include "components/filters/mpeg_video_encoder_filter.h"
#include "idl/recorder_filters.h"
#include "platform/com/server.h"
#include "platform/graph/device_moniker.h"

namespace {

using FilterMaker = ComObjectMaker;

// Ties a class id to the function that makes its object and to the name it is registered under.
struct RecorderFilterClass {
  CLSID clsid;
  FilterMaker make;
  const char* name;
};

// Lookup, registration and unregistration all walk this table, so a new row makes a class
// creatable and registered at once.
const RecorderFilterClass kRecorderFilterClasses[] = {
    {CLSID_RyxMpegVideoEncoder, CreateMpegVideoEncoderFilter, "Brannock MPEG Video Encoder"},
    {CLSID_RyxMpegAudioEncoder, CreateMpegAudioEncoderFilter, "Brannock Audio Encoder"},
    {CLSID_RyxMpegMuxer, CreateMpegMuxerFilter, "Brannock MPEG Muxer"},
    {CLSID_RyxMpegFileWriter, CreateMpegFileWriterFilter, "Brannock File Writer"},
    {CLSID_FileWriter, CreateFileWriterFilter, "File writer"},
    {CLSID_AviDest, CreateAviMuxFilter, "AVI Mux"},
    {CLSID_RyxMpeg4VideoEncoder, CreateMpeg4VideoEncoderFilter, "Brannock MPEG4 Video Encoder"},
    {CLSID_PcmPassThrough, CreatePcmPassThroughFilter, "PCM"},
    {CLSID_ImaAdpcmEncoder, CreateImaAdpcmEncoderFilter, "IMA ADPCM"},
    {CLSID_AsyncReader, CreateMpegFileSourceFilter, "File Source (Async.)"},
    {CLSID_MMSPLITTER, CreateMpeg2SplitterFilter, "MPEG-2 Splitter"},
    {CLSID_MPEG1Splitter, CreateMpeg1SplitterFilter, "MPEG-I Stream Splitter"},
};

// Lists a class under a category by name, so that it can be found without its class id.
struct RecorderDeviceEntry {
  GUID category;
  const char* name;
  CLSID clsid;
};

// Each class id here also needs its row in the class table above, since DllGetClassObject looks
// only there. The muxer, the writers, the file source and the splitters have no entry in this
// table.
const RecorderDeviceEntry kRecorderDeviceEntries[] = {
    {CLSID_VideoCompressorCategory, kRyxMpegVideoEncoderName, CLSID_RyxMpegVideoEncoder},
    {CLSID_AudioCompressorCategory, kRyxAudioEncoderName, CLSID_RyxMpegAudioEncoder},
    {CLSID_VideoCompressorCategory, kRyxMpeg4VideoEncoderName, CLSID_RyxMpeg4VideoEncoder},
    {CLSID_AudioCompressorCategory, kPcmName, CLSID_PcmPassThrough},
    {CLSID_AudioCompressorCategory, kImaAdpcmName, CLSID_ImaAdpcmEncoder},
};

}  // namespace

// Hands out a class factory, not a filter: `riid` names the interface wanted of the factory, which
// is given the maker of the matching row. An unknown class id leaves `*out` null.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const auto& entry : kRecorderFilterClasses) {
    if (entry.clsid == clsid) return CComMakerClassFactory::Create(riid, out, entry.make);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

// Registers the classes first, then the entries that refer to them. The first failure ends the
// work and is returned; what was registered before it stays.
STDAPI DllRegisterServer() {
  for (const auto& entry : kRecorderFilterClasses) {
    const HRESULT hr = RegisterInprocServer(entry.clsid, ThisModulePath(), "Both", entry.name);
    if (FAILED(hr)) return hr;
  }
  for (const auto& entry : kRecorderDeviceEntries) {
    const HRESULT hr = RegisterDeviceEntry(entry.category, entry.name, entry.clsid);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The results of the single calls are not looked at, so one entry that is already gone does not
// keep the others from being removed. Device entries are found by category and name, which must
// therefore be the same strings as at registration.
STDAPI DllUnregisterServer() {
  for (const auto& entry : kRecorderFilterClasses) UnregisterInprocServer(entry.clsid);
  for (const auto& entry : kRecorderDeviceEntries) UnregisterDeviceEntry(entry.category, entry.name);
  return S_OK;
}
