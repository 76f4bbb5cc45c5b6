// The VBI decoder filter alone: ten minutes of PAL raw VBI (libzvbi-made
// teletext carousel, 16 lines of 1440 samples a field, one minute made and
// fed ten times) through the filter's input pin in teletext mode, its
// renderer drawing the requested page into a 400 x 300 RGB32 frame ten
// times a second of VBI, as its output pin does. The reference in the same
// run on the same lines: libzvbi's vbi_raw_decode and vbi_decode, with
// vbi_fetch_vt_page and vbi_draw_vt_page of the same page as often. Figure:
// CPU seconds per second of VBI, medians of kRuns runs taken in turns;
// ours / theirs (below 1: ours is cheaper).

#include <libzvbi.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/pages/ttx_font.h"
#include "libs/teletext/ttx_data_process.h"
#include "libs/tv/vbidecoder/vbi_decoder_filter.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_sample.h"
#include "testing/build_paths.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kMadeSeconds = 60;
constexpr int kRepeats = 10;  // ten minutes of VBI
constexpr int kRuns = 3;
constexpr long kFieldsPerPicture = 5;  // 50 fields a second: ten pictures a second of VBI
constexpr double kVbiSeconds = kMadeSeconds * kRepeats;
constexpr DWORD kShownPage = 0x107;  // a page of the carousel without subpages

// Every field of the ten minutes through the input pin, as the capture
// graph's streaming thread delivers them; `perField` runs after each.
template <class PerField>
void FeedFields(CVBIInputPin& input, const std::vector<std::vector<BYTE>>& frames, const SRawFormat& format,
                PerField perField) {
  CComPtr<CMemAllocator> allocator = CMemAllocator::Make();
  ALLOCATOR_PROPERTIES request{1, static_cast<LONG>(format.BufferBytes()), 1, 0}, actual;
  allocator->SetProperties(&request, &actual);
  allocator->Commit();
  long fields = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    for (const auto& frame : frames) {
      for (int field = 0; field < 2; ++field) {
        CComPtr<IMediaSample> sample;
        allocator->GetBuffer(&sample.p);
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        std::memcpy(bytes, frame.data() + field * format.BufferBytes(), format.BufferBytes());
        sample->SetActualDataLength(static_cast<LONG>(format.BufferBytes()));
        input.Receive(sample);
        perField(++fields);
      }
    }
  }
}

// The filter with the teletext library as its sink: the library decodes.
STimes OursWithLibrary(const std::vector<std::vector<BYTE>>& frames, const SRawFormat& format) {
  IBaseFilter* made = nullptr;
  if (CVBIDecoderFilter::Create(IID_IBaseFilter, reinterpret_cast<void**>(&made)) != S_OK) return {};
  CComPtr<CVBIDecoderFilter> filter;
  filter.Attach(static_cast<CVBIDecoderFilter*>(made));
  CComPtr<IGraphBuilder> graph;
  if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)))) return {};
  graph->AddFilter(filter, u"VBI Decoder");
  CVBIInputPin& input = *filter->InputPin();
  AM_MEDIA_TYPE mt;
  mt.majortype = KSDATAFORMAT_TYPE_VBI;
  mt.SetFormat(VbiFormatOf(format));
  input.CheckMediaType(mt);
  STimes times;
  {
    // As the TV window starts teletext.
    CTeletextEPG library;
    const RECT rect{0, 0, 0, 1};
    if (library.TtxEPG_Init(nullptr, rect, graph, true, false) < 0 || library.SimVBI_Enable(false) != S_OK ||
        library.VBI_Decode(1, 0) != S_OK) {
      std::printf("  the library did not bind the filter\n");
      return {};
    }
    TT_Navigate(static_cast<int>(kShownPage), 0);
    filter->Pause();
    times = TimeInProcess([&] { FeedFields(input, frames, format, [](long) {}); });
    filter->Stop();
    const std::filesystem::path saved = std::filesystem::temp_directory_path() / "vbi_filter_bench_page.txt";
    const bool kept = TT_PageSave(saved.c_str(), static_cast<int>(kShownPage), 0, 2) == S_OK;
    std::filesystem::remove(saved);
    library.VBI_Decode(0, 0);
    library.TtxEPG_Done();
    if (!kept) {
      std::printf("  the library kept no page %X\n", static_cast<unsigned>(kShownPage));
      return {};
    }
  }
  return times;
}

STimes Ours(const std::vector<std::vector<BYTE>>& frames, const SRawFormat& format) {
  IBaseFilter* made = nullptr;
  if (CVBIDecoderFilter::Create(IID_IBaseFilter, reinterpret_cast<void**>(&made)) != S_OK) return {};
  CComPtr<CVBIDecoderFilter> filter;
  filter.Attach(static_cast<CVBIDecoderFilter*>(made));
  CVBIInputPin& input = *filter->InputPin();
  filter->Control().SetMode(VBIPROP_NTSC_MODE, 0);
  filter->Control().SetPage(kShownPage);
  AM_MEDIA_TYPE mt;
  mt.majortype = KSDATAFORMAT_TYPE_VBI;
  mt.SetFormat(VbiFormatOf(format));
  input.CheckMediaType(mt);
  filter->Pause();
  std::vector<BYTE> picture(400 * 300 * 4);
  long pictures = 0;
  const STimes times = TimeInProcess([&] {
    FeedFields(input, frames, format, [&](long fields) {
      if (fields % kFieldsPerPicture == 0) {
        input.RenderFrame(picture.data(), picture.size(), 400, 300, pictures % 5 == 0);
        ++pictures;
      }
    });
  });
  filter->Stop();
  if (input.CurrentPage() != kShownPage) {
    std::printf("  ours did not show page %X\n", static_cast<unsigned>(kShownPage));
    return {};
  }
  return times;
}

// libzvbi on the same lines; with `draw`, the page drawn as often as ours.
STimes Theirs(const std::vector<std::vector<BYTE>>& frames, const SRawFormat& format, bool draw) {
  CZvbiRawDecoder raw(format);
  vbi_decoder* vbi = vbi_decoder_new();
  // libzvbi keeps teletext pages once a handler listens for them.
  vbi_event_handler_register(vbi, VBI_EVENT_TTX_PAGE, [](vbi_event*, void*) {}, nullptr);
  std::vector<uint32_t> canvas(41 * 12 * 25 * 10);
  vbi_sliced lines[64];
  long drawn = 0;
  long sliced = 0;
  const STimes times = TimeInProcess([&] {
    double time = 0;
    long fields = 0;
    long nextPicture = kFieldsPerPicture;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      for (const auto& frame : frames) {
        const int count = raw.Decode(frame.data(), lines);
        sliced += count;
        vbi_decode(vbi, lines, count, time);
        time += 0.04;
        fields += 2;
        while (draw && fields >= nextPicture) {
          nextPicture += kFieldsPerPicture;
          vbi_page page;
          if (vbi_fetch_vt_page(vbi, &page, kShownPage, VBI_ANY_SUBNO, VBI_WST_LEVEL_1, 25, TRUE)) {
            vbi_draw_vt_page(&page, VBI_PIXFMT_RGBA32_LE, canvas.data(), FALSE, TRUE);
            vbi_unref_page(&page);
            ++drawn;
          }
        }
      }
    }
  });
  vbi_decoder_delete(vbi);
  if (draw && drawn == 0) {
    std::printf("  libzvbi drew no page (%ld lines sliced)\n", sliced);
    return {};
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  corvala::bench::PrintMachineLoad("start");
  // The library's renderer draws with the window layer's fonts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "vbi_filter_bench_data";
  std::filesystem::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  CTtxFontSet::SetFolder(TTX_FONT_DIR);
  const SRawFormat format = RawFormat1440();
  const std::vector<SlicedFrame> sliced = MakeCarouselStream(kMadeSeconds);
  std::vector<std::vector<BYTE>> frames;
  frames.reserve(sliced.size());
  for (const SlicedFrame& frame : sliced) frames.push_back(RenderRawFrame(frame, format));
  std::printf("vbi filter: %zu frames (%d s) of %s fed %d times = %.0f s of VBI; a picture every %ld fields\n",
              frames.size(), kMadeSeconds, format.name, kRepeats, kVbiSeconds, kFieldsPerPicture);

  STimeSeries oursSink, theirsDecode, ours, theirs;
  for (int run = 0; run < kRuns; ++run) {
    const STimes s = OursWithLibrary(frames, format);
    const STimes d = Theirs(frames, format, false);
    const STimes o = Ours(frames, format);
    const STimes t = Theirs(frames, format, true);
    if (!s.Ok() || !d.Ok() || !o.Ok() || !t.Ok()) return 1;
    oursSink.Add(s);
    theirsDecode.Add(d);
    ours.Add(o);
    theirs.Add(t);
  }
  const auto print = [](const char* what, const STimes& times) {
    std::printf("  %-52s cpu %7.3f s  %8.3f ms per VBI second\n", what, times.cpu, times.cpu / kVbiSeconds * 1000);
  };
  const STimes s = oursSink.Medians();
  const STimes d = theirsDecode.Medians();
  print("ours: filter input, the library as sink decoding", s);
  print("libzvbi: raw decode, decode", d);
  std::printf("  ours / theirs (library as sink): %.2f (CPU per VBI second; below 1: ours cheaper)\n",
              d.cpu > 0 ? s.cpu / d.cpu : 0.0);
  const STimes o = ours.Medians();
  const STimes t = theirs.Medians();
  print("ours: filter input, decode, 400x300 frames", o);
  print("libzvbi: raw decode, decode, fetch and draw", t);
  std::printf("  ours / theirs (filter alone): %.2f (CPU per VBI second; below 1: ours cheaper)\n",
              t.cpu > 0 ? o.cpu / t.cpu : 0.0);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
