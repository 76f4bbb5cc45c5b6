// Bytes through the file source and the MPEG splitter of the subtype the
// source finds, into a sink on every output pin, run to the end; and the
// packet walk alone over the same bytes. Every payload must fit its packet
// (at most 65,535 bytes) and the walk must end; the graph must complete,
// or refuse the connection, and stop.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/filters/mpeg_file_source.h"
#include "components/filters/mpeg_pes_walk.h"
#include "components/filters/mpeg_splitter_filter.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/filter_graph.h"
#include "platform/win/clock.h"

namespace {

// Runs each input through two independent checks. WalkBytes feeds the packet walk straight from
// memory; SplitFile needs a path to load, so the entry point first writes the same bytes to a
// temporary file. SplitFile connects source to splitter before it looks at the splitter's output
// pins, gives each one a sink, then runs the graph and waits for its completion event. Input that
// is refused returns quietly, while a broken expectation calls std::abort so that the fuzzer
// records it.
constexpr CLSID kFuzzSinkClsid = MakeGuid("{0F3A5C7E-9B1D-4F20-8E41-62A3B4C5D6E7}");

class CFuzzSinkPin : public CBaseInputPin {
 public:
  CFuzzSinkPin(CBaseFilter* filter, std::function<void()> ended)
      : CBaseInputPin(filter, u"In"), m_ended(std::move(ended)) {}

 protected:
  // Accepts every type, so a failed sink connection in SplitFile is never this pin's refusal and
  // can abort there.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT OnReceive(IMediaSample* sample) override {
    if (sample->GetActualDataLength() > 65536) std::abort();
    return S_OK;
  }
  HRESULT OnEndOfStream() override {
    m_ended();
    return S_OK;
  }

 private:
  std::function<void()> m_ended;
};

class CFuzzSink : public CBaseFilter {
 public:
  CFuzzSink() : CBaseFilter(kFuzzSinkClsid) {
    AddPin(std::make_unique<CFuzzSinkPin>(this, [this] { InputEnded(); }));
  }
};

void WalkBytes(const std::uint8_t* data, std::size_t size) {
  CMpegPesWalk walk(
      [&](std::int64_t position, std::int64_t count, std::uint8_t* to) {
        // Signed arithmetic keeps a position past the end negative instead of wrapping. With size
        // 100, a read of 20 at 90 copies 10 bytes, and a read at 100 returns 0.
        const std::int64_t take = std::min<std::int64_t>(count, static_cast<std::int64_t>(size) - position);
        if (take <= 0) return std::int64_t{0};
        std::copy_n(data + position, take, to);
        return take;
      },
      static_cast<std::int64_t>(size));
  SPesPacket packet;
  // Starts below zero so that a first packet at position 0 passes the strictly ascending check.
  std::int64_t last = -1;
  while (walk.Next(&packet)) {
    // A walk that returns the same position twice aborts here instead of looping forever.
    if (packet.payload.size() > 65535 || packet.position <= last) std::abort();
    last = packet.position;
  }
}

void SplitFile(const std::filesystem::path& file) {
  CComPtr<IGraphBuilder> graph;
  if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)))) return;
  CComPtr<IBaseFilter> source, splitter;
  CreateMpegFileSourceFilter(IID_IBaseFilter, reinterpret_cast<void**>(&source.p));
  CComPtr<IFileSourceFilter> load;
  source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load.p));
  if (FAILED(load->Load(file.u16string().c_str(), nullptr))) return;
  std::u16string name;
  AM_MEDIA_TYPE type;
  load->GetCurFile(&name, &type);
  // Any subtype other than MPEG-2 program gets the MPEG-1 splitter; if that refuses the source's
  // type, the ConnectDirect below ends the run quietly.
  const CLSID clsid = type.subtype == MEDIASUBTYPE_MPEG2_PROGRAM ? CLSID_MMSPLITTER : CLSID_MPEG1Splitter;
  CreateMpegSplitterFilter(clsid, IID_IBaseFilter, reinterpret_cast<void**>(&splitter.p));
  graph->AddFilter(source, u"Source Filter");
  graph->AddFilter(splitter, u"Splitter");
  CComPtr<IPin> out, in;
  source->GetPin(0, &out.p);
  splitter->GetPin(0, &in.p);
  if (FAILED(graph->ConnectDirect(out, in, nullptr))) return;
  // Pin 0 is the input connected above, so the outputs start at 1.
  for (int i = 1; i < splitter->GetPinCount(); ++i) {
    CComPtr<IPin> pin, sinkPin;
    splitter->GetPin(i, &pin.p);
    CComPtr<IBaseFilter> sink(new CFuzzSink());
    graph->AddFilter(sink, u"Sink");
    sink->GetPin(0, &sinkPin.p);
    if (FAILED(graph->ConnectDirect(pin, sinkPin, nullptr))) std::abort();
  }
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control.p));
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
  if (FAILED(control->Run())) std::abort();
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // INFINITE becomes -1 as a LONG. The call blocks until the first event, which must be the
  // completion.
  events->GetEvent(&code, &p1, &p2, static_cast<LONG>(INFINITE));
  if (code != EC_COMPLETE) std::abort();
  CComPtr<IMediaSeeking> seeking;
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking.p));
  // Starting at -1 also catches a call that succeeds without setting the duration.
  LONGLONG duration = -1;
  if (FAILED(seeking->GetDuration(&duration)) || duration < 0) std::abort();
  control->Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WalkBytes(data, size);
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps parallel fuzzer processes from overwriting each other's file.
  const std::filesystem::path file = std::filesystem::path(tmp ? tmp : "/tmp") /
                                     ("mpeg_splitter_fuzz_" + std::to_string(::getpid()) + ".mpg");
  {
    // The enclosing block closes and flushes the stream before SplitFile opens the path.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  SplitFile(file);
  // With an error code, a failed removal is ignored instead of throwing out of the fuzzer.
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return 0;
}
