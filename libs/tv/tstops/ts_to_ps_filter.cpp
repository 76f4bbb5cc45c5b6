/*
 * Wraps the packet parser in a transform filter that takes a transport stream and sends on a
 * program stream. Receive feeds input samples to the parser, whose output calls come back through
 * CParser, which borrows a sample from the output pin, holds it in m_held and delivers it once
 * filled. PIDs come from a file read when streaming starts or from the parameter calls; with none
 * selected, samples pass through unchanged. Changes to the PID table take the receive lock.
 */
#include "libs/tv/tstops/ts_to_ps_filter.h"

#include <fstream>
#include <new>

#include "platform/com/task_memory.h"
#include "platform/graph/media_types.h"
#include "platform/win/module_path.h"

namespace {

std::filesystem::path UserDataFile(const char* name) { return std::filesystem::path(GetUserDataFolder()) / name; }

}  // namespace

AMOVIESETUP_FILTER StrimbelFilterSetup() {
  AMOVIESETUP_FILTER setup{CLSID_StrimbelTsToPs, kStrimbelFilterName, kStrimbelMerit, {}};
  AMOVIESETUP_PIN input;
  input.name = "Input";
  input.connectsToPin = "Output";
  input.types = {{MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT},
                 {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT}};
  AMOVIESETUP_PIN output;
  output.name = "Output";
  output.output = true;
  output.connectsToPin = "Input";
  output.types = {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM}};
  setup.pins = {input, output};
  return setup;
}

CTsToPsFilter::CTsToPsFilter() : CTransformFilter(CLSID_StrimbelTsToPs) {
  m_parser.SetErrorLogPath(UserDataFile("tr_error.txt"));
}

CTsToPsFilter::~CTsToPsFilter() {
  // A buffer taken but not delivered still carries a reference owned by this filter.
  if (m_held) m_held->Release();
}

HRESULT CTsToPsFilter::Create(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CTsToPsFilter* filter = new (std::nothrow) CTsToPsFilter;
  if (!filter) return E_OUTOFMEMORY;
  // This temporary reference keeps the filter alive during QueryInterface; after the Release, a
  // successful caller holds its own reference through out.
  filter->AddRef();
  const HRESULT hr = filter->QueryInterface(riid, out);
  filter->Release();
  return hr;
}

void* CTsToPsFilter::QueryExtraInterface(REFIID riid) {
  // The cast selects the address of the ITsPidControl base, which may differ from that of the
  // filter object and would be lost in a plain conversion to void*.
  if (riid == IID_ITsPidControl) return static_cast<ITsPidControl*>(this);
  return nullptr;
}

HRESULT CTsToPsFilter::AddPid(std::uint16_t pid) {
  std::lock_guard receive(ReceiveLock());
  return m_parser.AddPid(pid);
}

HRESULT CTsToPsFilter::GetParam(DWORD id, void* answer) {
  if (!answer) return E_POINTER;
  std::lock_guard guard(StateLock());
  switch (id) {
    case TSPID_ADD:
    case TSPID_CLEAR:
      return E_NOTIMPL;
    case TSPID_LIST: {
      const std::size_t count = m_parser.PidCount();
      // With no PIDs the answer is left unwritten, so a caller should set its pointer to null
      // beforehand or ask for TSPID_COUNT.
      if (count == 0) return S_OK;
      // The block passes to the caller, who frees it with CoTaskMemFree; it holds 16-bit entries,
      // so three PIDs take 6 bytes.
      auto* block = static_cast<std::uint16_t*>(CoTaskMemAlloc(count * sizeof(std::uint16_t)));
      if (!block) return E_OUTOFMEMORY;
      for (std::size_t i = 0; i < count; ++i) block[i] = m_parser.PidAt(i);
      *static_cast<std::uint16_t**>(answer) = block;
      return S_OK;
    }
    case TSPID_COUNT:
      *static_cast<std::uint32_t*>(answer) = static_cast<std::uint32_t>(m_parser.PidCount());
      return S_OK;
    case TSPID_DISCARD:
      *static_cast<std::uint32_t*>(answer) = m_discard.load() ? 1 : 0;
      return S_OK;
    default:
      return S_OK;
  }
}

HRESULT CTsToPsFilter::SetParam(DWORD id, LONG_PTR value) {
  std::lock_guard guard(StateLock());
  switch (id) {
    case TSPID_ADD:
      // AddPid takes the receive lock while the state lock is already held; the other cases here
      // lock in the same order, which new code must keep to avoid a deadlock.
      return AddPid(static_cast<std::uint16_t>(value));
    case TSPID_LIST: {
      // The value is a pointer to exactly two 16-bit PIDs, not to a list of variable length.
      const auto* pids = reinterpret_cast<const std::uint16_t*>(value);
      if (!pids) return E_POINTER;
      std::lock_guard receive(ReceiveLock());
      HRESULT hr = m_parser.AddPid(pids[0]);
      if (SUCCEEDED(hr)) hr = m_parser.AddPid(pids[1]);
      // A failure on either PID empties the whole table, including PIDs added by earlier calls.
      if (FAILED(hr)) m_parser.ClearPids();
      return hr;
    }
    case TSPID_CLEAR: {
      std::lock_guard receive(ReceiveLock());
      return m_parser.ClearPids() ? S_OK : E_FAIL;
    }
    case TSPID_DISCARD:
      m_discard.store(value != 0);
      return S_OK;
    default:
      return S_OK;
  }
}

HRESULT CTsToPsFilter::CheckInputType(const AM_MEDIA_TYPE& in) {
  return in.majortype == MEDIATYPE_Stream ? S_OK : E_FAIL;
}

HRESULT CTsToPsFilter::CheckTransform(const AM_MEDIA_TYPE&, const AM_MEDIA_TYPE& out) {
  return out.majortype == MEDIATYPE_Stream ? S_OK : E_FAIL;
}

HRESULT CTsToPsFilter::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  if (!Input()->IsConnected()) return E_UNEXPECTED;
  if (position < 0) return E_INVALIDARG;
  // One output type is offered, at position 0; later positions end the enumeration.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!mt) return E_POINTER;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Stream;
  mt->subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  mt->formattype = FORMAT_None;
  return S_OK;
}

HRESULT CTsToPsFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!Input()->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = 1;
  request->cbBuffer = kOutputBufferSize;
  request->cbAlign = 1;
  request->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may settle on other values than those requested, so its actual answer is checked
  // as well as its result code.
  if (actual.cBuffers < 1 || actual.cbBuffer < kOutputBufferSize) return E_FAIL;
  return S_OK;
}

HRESULT CTsToPsFilter::StartStreaming() {
  std::lock_guard receive(ReceiveLock());
  // A buffer left from an earlier run is given back first; otherwise GetOutputBuffer would keep
  // refusing.
  if (m_held) {
    m_held->Release();
    m_held = nullptr;
  }
  // Reads decimal numbers separated by white space and stops at the first text that is not a
  // number; a missing file adds nothing.
  std::ifstream file(UserDataFile("strimbel_add_selected_pid.txt"));
  long pid = 0;
  while (file >> pid) m_parser.AddPid(static_cast<std::uint16_t>(pid));
  return S_OK;
}

HRESULT CTsToPsFilter::Receive(IMediaSample* sample) {
  // Discarding comes before the PID check, so it also stops the unchanged pass-through.
  if (m_discard.load()) return S_OK;
  if (m_parser.PidCount() == 0) return Output()->Deliver(sample);
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  const LONG length = sample->GetActualDataLength();
  if (length > 0) m_parser.Parse(data, static_cast<std::size_t>(length));
  return S_OK;
}

HRESULT CTsToPsFilter::EndOfStream() {
  // Flushing must come before the end of stream is passed on, so that the last packs reach the
  // output ahead of it.
  m_parser.Flush();
  return CTransformFilter::EndOfStream();
}

bool CTsToPsFilter::CParser::GetOutputBuffer(std::uint8_t** data, std::size_t* size) {
  if (m_filter->m_held) return false;
  IMediaSample* sample = nullptr;
  if (FAILED(m_filter->Output()->GetDeliveryBuffer(&sample)) || !sample) return false;
  BYTE* pointer = nullptr;
  if (FAILED(sample->GetPointer(&pointer)) || !pointer) {
    sample->Release();
    return false;
  }
  sample->SetSyncPoint(FALSE);
  // The reference from GetDeliveryBuffer is now kept in m_held, until Deliver, DropOutputBuffer,
  // the next start or the destructor releases it.
  m_filter->m_held = sample;
  *data = pointer;
  *size = static_cast<std::size_t>(sample->GetSize());
  return true;
}

HRESULT CTsToPsFilter::CParser::Deliver(std::size_t bytes) {
  IMediaSample* sample = m_filter->m_held;
  if (!sample) return E_FAIL;
  // Cleared before the sample goes out, so the buffer counts as handed over even when delivery
  // fails; the local pointer still carries the reference released below.
  m_filter->m_held = nullptr;
  sample->SetActualDataLength(static_cast<LONG>(bytes));
  const HRESULT hr = m_filter->Output()->Deliver(sample);
  sample->Release();
  return hr;
}

void CTsToPsFilter::CParser::DropOutputBuffer() {
  if (m_filter->m_held) {
    m_filter->m_held->Release();
    m_filter->m_held = nullptr;
  }
}
