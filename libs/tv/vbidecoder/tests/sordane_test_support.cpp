/*
 * Carries recorded VBI into a graph and pictures out of it. ReadRecordFile splits a record file
 * into a format and samples, CReplaySource pushes these downstream, and CFrameCollector keeps the
 * last frame and the stamps of all frames. Take fills that state as frames are received while a
 * test waits in WaitFor, so m_mutex guards it. FramePicture and DifferentPixels then compare a
 * frame with a golden picture.
 */
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"

#include <fstream>
#include <iterator>

#include "libs/teletext/pages/tests/canvas_png.h"
#include "testing/build_paths.h"

namespace sordane_test {

namespace {

// Puts the value together byte by byte, so it works at any alignment: 78 56 34 12 gives
// 0x12345678. The caller must make sure that four bytes remain.
DWORD Le32(const std::vector<BYTE>& bytes, std::size_t at) {
  return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
         static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

}  // namespace

SRecordFile ReadRecordFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SRecordFile file;
  std::size_t at = 0;
  // `at` never passes the end, so the subtraction cannot wrap. A file that cannot be opened reads
  // as empty and gives a record without samples.
  while (bytes.size() - at >= 8) {
    const DWORD tag = Le32(bytes, at);
    const DWORD length = Le32(bytes, at + 4);
    at += 8;
    // A chunk that claims more than the file holds ends the reading; the samples before it are
    // kept.
    if (length > bytes.size() - at) break;
    if (tag == kVbiRecordTagFormat && length >= sizeof(tVbiFormat)) {
      std::memcpy(&file.format, bytes.data() + at, sizeof file.format);
    } else if (tag == kVbiRecordTagSample && length <= CVBIFeeder::kSampleBytes) {
      file.samples.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // Chunks with other tags or unsuitable lengths are stepped over too.
    at += length;
  }
  return file;
}

// ---- replay source ------------------------------------------------------------------------------

CReplayStream::CReplayStream(CSource* filter, SRecordFile file, int loops)
    : CSourceStream(filter, u"VBI"), m_file(std::move(file)), m_loops(loops) {}

HRESULT CReplayStream::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = KSDATAFORMAT_TYPE_VBI;
  mt->subtype = GUID_NULL_TYPE;
  mt->formattype = GUID_NULL_TYPE;
  mt->lSampleSize = m_file.format.bufferSize;
  mt->SetFormat(m_file.format);
  return S_OK;
}

HRESULT CReplayStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Starts at 1 so that a file without samples still asks for a buffer of nonzero size. The
  // largest sample decides, because FillBuffer copies each one whole.
  std::size_t largest = 1;
  for (const auto& sample : m_file.samples) largest = std::max(largest, sample.size());
  request->cBuffers = 2;
  request->cbBuffer = static_cast<LONG>(largest);
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CReplayStream::FillBuffer(IMediaSample* sample) {
  // Must come first: with no samples the wrap below would leave m_next at 0 and the index out of
  // range.
  if (m_file.samples.empty()) return S_FALSE;
  if (m_next == m_file.samples.size()) {
    m_next = 0;
    ++m_loop;
  }
  // With three samples and one loop, the fourth call wraps, raises m_loop to 1 and ends the
  // stream. Zero loops end it before the first sample, a negative count never does.
  if (m_loops >= 0 && m_loop >= m_loops) return S_FALSE;
  const auto& bytes = m_file.samples[m_next++];
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  std::memcpy(buffer, bytes.data(), bytes.size());
  sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
  ++delivered;
  return S_OK;
}

CReplaySource::CReplaySource(SRecordFile file, int loops) : CSource(kReplaySourceClsid) {
  // AddPin takes over the pin; `stream` only borrows it and is valid as long as the filter.
  stream = static_cast<CReplayStream*>(AddPin(std::make_unique<CReplayStream>(this, std::move(file), loops)));
}

// ---- collector ------------------------------------------------------------------------------------

AM_MEDIA_TYPE Rgb32Type(LONG width, LONG height) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB32;
  mt.formattype = FORMAT_VideoInfo;
  mt.bFixedSizeSamples = TRUE;
  VIDEOINFOHEADER info;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The most negative height has no 32-bit magnitude.
  const long long bytes = 4LL * width * std::llabs(static_cast<long long>(height));
  // Capped because the field has 32 bits: 400 pixels by the most negative height would need about
  // 3.4 trillion bytes.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(std::min<long long>(bytes, 0xFFFFFFFFLL));
  mt.lSampleSize = info.bmiHeader.biSizeImage;
  mt.SetFormat(info);
  return mt;
}

CFrameCollectorPin::CFrameCollectorPin(CFrameCollector* owner) : CBaseInputPin(owner, u"In"), m_owner(owner) {}

HRESULT CFrameCollectorPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  // Any size passes, so the size of the frames is settled by the type the test connects with.
  return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_RGB32 ? S_OK : S_FALSE;
}

HRESULT CFrameCollectorPin::OnReceive(IMediaSample* sample) {
  m_owner->Take(sample);
  return S_OK;
}

CFrameCollector::CFrameCollector() : CBaseFilter(kFrameCollectorClsid) {
  m_pin = static_cast<CFrameCollectorPin*>(AddPin(std::make_unique<CFrameCollectorPin>(this)));
}

void CFrameCollector::Take(IMediaSample* sample) {
  BYTE* bytes = nullptr;
  sample->GetPointer(&bytes);
  SFrameStamp stamp;
  stamp.timed = sample->GetTime(&stamp.start, &stamp.end) == S_OK;
  int index = 0;
  {
    std::lock_guard guard(m_mutex);
    // Takes the whole buffer, not just the actual data length, so a test can also see bytes that
    // nobody wrote.
    m_last.assign(bytes, bytes + sample->GetSize());
    m_stamps.push_back(stamp);
    index = static_cast<int>(m_stamps.size()) - 1;
  }
  // Done outside the lock and before Take returns, so that the report reaches the output pin
  // before it stamps the next frame. The default of -1 matches no frame.
  if (index == m_lateFrame) {
    CComPtr<IPin> upstream;
    CComPtr<IQualityControl> quality;
    if (SUCCEEDED(m_pin->ConnectedTo(&upstream.p)) &&
        SUCCEEDED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&quality.p)))) {
      Quality q;
      q.Late = m_late;
      q.TimeStamp = stamp.start;
      quality->Notify(this, q);
    }
  }
  m_arrived.notify_all();
}

bool CFrameCollector::WaitFor(
    const std::function<bool(const std::vector<BYTE>& frame, const std::vector<SFrameStamp>& stamps)>& done,
    std::chrono::milliseconds bound) {
  std::unique_lock lock(m_mutex);
  // `done` runs with m_mutex held, so it must not call Stamps(), which would lock it again. Frames
  // that arrived before the call count as well.
  return m_arrived.wait_for(lock, bound, [&] { return !m_stamps.empty() && done(m_last, m_stamps); });
}

std::vector<SFrameStamp> CFrameCollector::Stamps() {
  std::lock_guard guard(m_mutex);
  return m_stamps;
}

// ---- pictures ------------------------------------------------------------------------------------

STtxCanvas FramePicture(const std::vector<BYTE>& frame, LONG height) {
  STtxCanvas picture;
  const std::size_t stride = STtxCanvas::kWidth * 4;
  if (frame.size() < stride * STtxCanvas::kHeight) return picture;
  for (int y = 0; y < STtxCanvas::kHeight; ++y) {
    // With a positive height of 300, picture row 0 comes from buffer row 299; with a negative one
    // the rows are already top-down.
    const int source = height < 0 ? y : STtxCanvas::kHeight - 1 - y;
    std::memcpy(&picture.pixels[static_cast<std::size_t>(y) * STtxCanvas::kWidth],
                frame.data() + static_cast<std::size_t>(source) * stride, stride);
  }
  return picture;
}

STtxCanvas GoldenPicture(const std::string& name) {
  STtxCanvas canvas;
  EXPECT_TRUE(page_test::ReadCanvasPng(std::string(TTX_GOLDEN_DIR) + "/" + name + ".png", canvas)) << name;
  return canvas;
}

std::size_t DifferentPixels(const STtxCanvas& a, const STtxCanvas& b) {
  std::size_t different = 0;
  // The top byte is masked off because it carries no colour in RGB32.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) different += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return different;
}

}  // namespace sordane_test
