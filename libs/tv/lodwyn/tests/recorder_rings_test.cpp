// The recorder's rings and push sources without a graph manager: a
// consumer thread stands in for the pins.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "libs/tv/lodwyn/push_sources.h"
#include "libs/tv/lodwyn/recorder_rings.h"
#include "libs/tv/lodwyn/recording_parameters.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_sample.h"

namespace {

// The step of 7 runs through all 256 byte values before repeating, and two seeds below 256 differ
// at every index, so a shifted, swapped or stale block shows up in a comparison.
std::vector<BYTE> Pattern(std::size_t size, int seed) {
  std::vector<BYTE> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return bytes;
}

// The time-out of 0 lets the refused Put answer at once, with no consumer needed. Query counts one
// more than is queued, hence 1 for the empty ring and 61 for the full one.
TEST(VideoRingTest, SixtyFramesFitTheSixtyFirstTimesOut) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(16), S_OK);
  ring.SetTimeoutMs(0);
  EXPECT_EQ(ring.Query(), 1);
  const auto frame = Pattern(16, 1);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(ring.Put(frame.data(), 16), S_OK) << i;
  EXPECT_EQ(ring.Put(frame.data(), 16), S_FALSE);
  // The refused frame must not move the counter, or the consumer would later read a slot that was
  // never filled for it.
  EXPECT_EQ(ring.Written(), 60);
  EXPECT_EQ(ring.Query(), 61);
}

TEST(VideoRingTest, WrongLengthsAreRefusedAndCountersMove) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(16), S_OK);
  const auto frame = Pattern(16, 2);
  for (std::size_t length : {std::size_t{0}, std::size_t{15}, std::size_t{17}}) {
    EXPECT_EQ(ring.Put(frame.data(), length), E_INVALIDARG) << length;
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ring.Put(frame.data(), 16), S_OK);
  std::vector<BYTE> out(16);
  ASSERT_EQ(ring.Take(out.data()), S_OK);
  EXPECT_EQ(out, frame);
  // Three frames put and one taken leave two queued, and Query adds one.
  EXPECT_EQ(ring.Query(), 3);

  // Without Allocate the frame size is 0, so Put refuses before it reaches the wait; the default
  // time-out of 30 s does not come into play.
  CVideoRing empty;
  EXPECT_EQ(empty.Put(frame.data(), 16), E_INVALIDARG);
}

// Each frame has its own seed, so the comparison checks the order as well as the content. The
// sixth Take finds the counters equal and the end mark set, and answers S_FALSE instead of
// waiting.
TEST(VideoRingTest, EndDrainsEveryQueuedFrameThenEnds) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(8), S_OK);
  for (int i = 0; i < 5; ++i) {
    const auto frame = Pattern(8, i);
    ASSERT_EQ(ring.Put(frame.data(), 8), S_OK);
  }
  ring.End();
  std::vector<BYTE> out(8);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(ring.Take(out.data()), S_OK);
    EXPECT_EQ(out, Pattern(8, i));
  }
  EXPECT_EQ(ring.Take(out.data()), S_FALSE);
}

TEST(VideoRingTest, AbortEndsAWaitingConsumerAtOnce) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(8), S_OK);
  std::vector<BYTE> out(8);
  HRESULT taken = S_OK;
  std::thread consumer([&] { taken = ring.Take(out.data()); });
  // Abort may run before the thread reaches its wait or during it. The mark stays set, so Take
  // answers S_FALSE in both orders and the test needs no sleep.
  ring.Abort();
  consumer.join();
  EXPECT_EQ(taken, S_FALSE);
}

// A consumer that ends for good fails the producer's waits at once; the
// mark of an earlier run leaves a later run alone.
TEST(VideoRingTest, AnEndedConsumerFailsPutsAtOnceOnlyInItsRun) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(8), S_OK);
  // A minute is long enough that a Put which missed the wake-up would show, first as a long hang
  // and then as S_FALSE in place of E_ABORT.
  ring.SetTimeoutMs(60000);
  const auto frame = Pattern(8, 3);
  for (int i = 0; i < CVideoRing::kSlots; ++i) ASSERT_EQ(ring.Put(frame.data(), 8), S_OK);
  // The run number is read before the producer starts and used twice: now, while it is current,
  // and again after Restart, when it is stale.
  const std::uint64_t first = ring.BeginConsumer();
  HRESULT put = S_OK;
  std::thread producer([&] { put = ring.Put(frame.data(), 8); });
  ring.ConsumerEnded(first);
  producer.join();
  EXPECT_EQ(put, E_ABORT);

  // Restart keeps the 60 queued frames, so the ring is still full. A Put must therefore time out
  // with S_FALSE; E_ABORT would mean that the old run's number was accepted.
  ring.Restart();
  ring.ConsumerEnded(first);
  ring.SetTimeoutMs(0);
  EXPECT_EQ(ring.Put(frame.data(), 8), S_FALSE) << "a stale consumer's end closed the new run";
  std::vector<BYTE> out(8);
  // One frame taken frees one slot, which shows that the new run works normally.
  ASSERT_EQ(ring.Take(out.data()), S_OK);
  EXPECT_EQ(ring.Put(frame.data(), 8), S_OK);

  CAudioRing audio;
  ASSERT_EQ(audio.Allocate(400, 4), S_OK);
  audio.SetTimeoutMs(60000);
  // Fills all 16,000 bytes (400 * 40), so the four bytes of the second producer find no room and
  // have to wait or fail.
  const std::vector<BYTE> all(audio.RingSize(), 1);
  ASSERT_EQ(audio.Put(all.data(), static_cast<std::int64_t>(all.size())), S_OK);
  std::thread soundProducer([&] { put = audio.Put(all.data(), 4); });
  audio.ConsumerEnded(audio.BeginConsumer());
  soundProducer.join();
  EXPECT_EQ(put, E_ABORT);
}

TEST(AudioRingTest, SizesOfCdQualitySound) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(176400, 4), S_OK);
  // A tenth of 176,400 is 17,640, already a multiple of the 4-byte block, and 40 seconds make
  // 7,056,000 bytes.
  EXPECT_EQ(ring.ChunkSize(), 17640u);
  EXPECT_EQ(ring.RingSize(), 7056000u);
  // A byte rate that is no multiple of ten still gives whole blocks.
  CAudioRing odd;
  ASSERT_EQ(odd.Allocate(22050 * 2, 2), S_OK);
  EXPECT_EQ(odd.ChunkSize() % 2, 0u);
}

TEST(AudioRingTest, WritesAndChunkReadsWrapAtTheRingEnd) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(400, 4), S_OK);  // ring 16,000 bytes, chunk 40
  ring.SetTimeoutMs(0);
  const std::size_t size = ring.RingSize();
  const std::size_t chunk = ring.ChunkSize();
  // Move both counters close to the end, then write across it.
  const auto filler = Pattern(size - 20, 3);
  // 15,980 bytes go in. The loop below takes 399 chunks of 40, or 15,960 bytes, and stops while 20
  // are still queued, because a further Take would wait for a full chunk.
  ASSERT_EQ(ring.Put(filler.data(), static_cast<std::int64_t>(filler.size())), S_OK);
  std::vector<BYTE> out(chunk);
  std::size_t taken = 0;
  while (ring.Written() - ring.Read() >= static_cast<std::int64_t>(chunk)) ASSERT_EQ(ring.Take(out.data(), &taken), S_OK);
  const std::int64_t before = ring.Written() - ring.Read();
  const auto across = Pattern(100, 9);
  // The write starts at 15,980, so 20 bytes fill the ring to its end and 80 go on from its start.
  ASSERT_EQ(ring.Put(across.data(), 100), S_OK);
  // What must come out is the 20 bytes left of the filler and then the 100 new ones, three chunks
  // in all. The first of them ends exactly at the ring's end and the next begins at 0.
  std::vector<BYTE> expected(filler.end() - before, filler.end());
  expected.insert(expected.end(), across.begin(), across.end());
  std::vector<BYTE> got;
  // End must come before the reading loop: without it the Take after the last chunk would wait for
  // bytes that no one writes.
  ring.End();
  while (ring.Take(out.data(), &taken) == S_OK) got.insert(got.end(), out.begin(), out.begin() + static_cast<long>(taken));
  EXPECT_EQ(got, expected);
}

TEST(AudioRingTest, PutWaitsForRoomForItsWholeCount) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(400, 4), S_OK);
  ring.SetTimeoutMs(0);
  const std::int64_t size = static_cast<std::int64_t>(ring.RingSize());
  std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 1);
  // One byte over the ring size is an error rather than a time-out, since no amount of reading
  // would make it fit.
  EXPECT_EQ(ring.Put(bytes.data(), size + 1), E_INVALIDARG);
  EXPECT_EQ(ring.Put(bytes.data(), -1), E_INVALIDARG);
  ASSERT_EQ(ring.Put(bytes.data(), size - 10), S_OK);
  // Ten bytes of room: eleven do not fit, and nothing of them is copied.
  EXPECT_EQ(ring.Put(bytes.data(), 11), S_FALSE);
  // The counter stands where it was, so a caller that gets S_FALSE can offer the same bytes again
  // without doubling any.
  EXPECT_EQ(ring.Written(), size - 10);
  EXPECT_EQ(ring.Put(bytes.data(), 10), S_OK);
}

// 10,000 bytes are less than the chunk of 17,640, so Take would go on waiting for more. End is
// what lets it hand out the short rest, and `taken` gives the true length.
TEST(AudioRingTest, StopWithTenThousandBytesQueuedDeliversThem) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(176400, 4), S_OK);
  const auto bytes = Pattern(10000, 5);
  ASSERT_EQ(ring.Put(bytes.data(), 10000), S_OK);
  ring.End();
  std::vector<BYTE> out(ring.ChunkSize());
  std::size_t taken = 0;
  ASSERT_EQ(ring.Take(out.data(), &taken), S_OK);
  ASSERT_EQ(taken, 10000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  EXPECT_EQ(ring.Take(out.data(), &taken), S_FALSE);
}

TEST(PushSourceTypesTest, OfferedTypesFollowTheRecorderFormats) {
  // The type functions are given the formats alone here; neither ring has been allocated.
  RecorderStreams streams;
  streams.bitmap.biSize = 40;
  streams.bitmap.biWidth = 352;
  streams.bitmap.biHeight = -240;
  streams.bitmap.biPlanes = 1;
  streams.bitmap.biBitCount = 32;
  streams.bitmap.biSizeImage = 352 * 240 * 4;
  streams.frameDuration = kLodwynNtscFrame;
  streams.wave.wFormatTag = WAVE_FORMAT_PCM;
  streams.wave.nChannels = 2;
  streams.wave.nSamplesPerSec = 44100;
  streams.wave.nAvgBytesPerSec = 176400;
  streams.wave.nBlockAlign = 4;
  streams.wave.wBitsPerSample = 16;
  streams.wave.cbSize = 18;

  AM_MEDIA_TYPE video;
  ASSERT_EQ(VideoPushMediaType(streams, 0, &video), S_OK);
  EXPECT_EQ(video.majortype, MEDIATYPE_Video);
  EXPECT_EQ(video.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(video.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(video.format.size(), 1128u);
  EXPECT_EQ(video.lSampleSize, 352u * 240u * 4u);
  EXPECT_FALSE(video.bTemporalCompression);
  const auto* info = video.FormatAs<VIDEOINFOHEADER>();
  EXPECT_EQ(info->rcSource.right, 352);
  // The negative height of a top-down picture is carried into the rectangle and the bitmap header,
  // while the sample size above stays positive.
  EXPECT_EQ(info->rcSource.bottom, -240);
  EXPECT_EQ(info->AvgTimePerFrame, 333667);
  EXPECT_EQ(info->bmiHeader.biHeight, -240);
  // The 30th frame starts 29 frames in.
  EXPECT_EQ(29 * info->AvgTimePerFrame, 9676343);

  AM_MEDIA_TYPE audio;
  ASSERT_EQ(AudioPushMediaType(streams, 0, &audio), S_OK);
  EXPECT_EQ(audio.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(audio.subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(audio.format.size(), 18u);
  EXPECT_EQ(audio.lSampleSize, 17640u);
  // A chunk of 17,640 bytes at 176,400 bytes a second lasts 100 ms.
  EXPECT_EQ(17640LL * 10000000 / 176400, 1000000);

  // Each source offers one type, at index 0. A negative index is an error, whereas an index past
  // the end gives the success code that closes an enumeration.
  for (auto offer : {VideoPushMediaType, AudioPushMediaType}) {
    AM_MEDIA_TYPE none;
    EXPECT_EQ(offer(streams, -1, &none), E_INVALIDARG);
    EXPECT_EQ(offer(streams, 1, &none), VFW_S_NO_MORE_ITEMS);
  }
}

// A renderer that keeps the times and lengths of what it receives.
class CStampCollector : public CBaseFilter {
 public:
  class CPin : public CBaseInputPin {
   public:
    CPin(CStampCollector* owner, GUID major) : CBaseInputPin(owner, u"In"), m_owner(owner), m_major(major) {}

   protected:
    // Only the major type is compared, so the collector accepts whatever subtype and size the
    // source offers.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return mt.majortype == m_major ? S_OK : S_FALSE; }
    HRESULT OnReceive(IMediaSample* sample) override {
      REFERENCE_TIME start = 0, end = 0;
      sample->GetTime(&start, &end);
      // Samples arrive on a streaming thread, so the lists are filled under the owner's mutex.
      std::lock_guard<std::mutex> guard(m_owner->mutex);
      // Tested before anything is stored, so the lists never grow past `takeAtMost` and a refused
      // sample leaves no trace.
      if (m_owner->starts.size() >= m_owner->takeAtMost) return S_FALSE;
      m_owner->starts.push_back(start);
      m_owner->ends.push_back(end);
      m_owner->lengths.push_back(sample->GetActualDataLength());
      m_owner->sync.push_back(sample->IsSyncPoint() == S_OK);
      return S_OK;
    }
    HRESULT OnEndOfStream() override {
      m_owner->Ended();
      return S_OK;
    }

   private:
    CStampCollector* m_owner;
    GUID m_major;
  };
  explicit CStampCollector(GUID major) : CBaseFilter(GUID{}) { AddPin(std::make_unique<CPin>(this, major)); }
  void Ended() { InputEnded(); }
  std::mutex mutex;
  std::vector<REFERENCE_TIME> starts, ends;
  std::vector<LONG> lengths;
  std::vector<bool> sync;
  // Receive answers S_FALSE (takes no more) once this many were taken.
  std::size_t takeAtMost = SIZE_MAX;
};

// Formats and rings are set up to agree: 32-bit top-down frames of width * height * 4 bytes, so 8
// x 8 gives 256, and 16-bit stereo at 176,400 bytes a second.
std::shared_ptr<RecorderStreams> NtscCdStreams(int width, int height) {
  auto streams = std::make_shared<RecorderStreams>();
  streams->bitmap.biSize = 40;
  streams->bitmap.biWidth = width;
  streams->bitmap.biHeight = -height;
  streams->bitmap.biPlanes = 1;
  streams->bitmap.biBitCount = 32;
  streams->bitmap.biSizeImage = static_cast<DWORD>(width * height * 4);
  streams->frameDuration = kLodwynNtscFrame;
  streams->wave.wFormatTag = WAVE_FORMAT_PCM;
  streams->wave.nChannels = 2;
  streams->wave.nSamplesPerSec = 44100;
  streams->wave.nAvgBytesPerSec = 176400;
  streams->wave.nBlockAlign = 4;
  streams->wave.wBitsPerSample = 16;
  streams->wave.cbSize = 18;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so needs a void
  // function.
  EXPECT_EQ(streams->video.Allocate(static_cast<std::size_t>(width * height * 4)), S_OK);
  EXPECT_EQ(streams->audio.Allocate(176400, 4), S_OK);
  return streams;
}

// The pins through a graph: every frame and byte queued before the end
// arrives, stamped, and the streams end.
TEST(PushSourceGraphTest, StampsOfDeliveredFramesAndChunks) {
  auto streams = NtscCdStreams(8, 8);
  const std::vector<BYTE> frame(256, 7);
  // All input is queued before the graph runs, so it has to fit: 30 frames in 60 slots, and 45,280
  // bytes in the 40 seconds of sound.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(streams->video.Put(frame.data(), 256), S_OK);
  const std::vector<BYTE> pcm(17640 * 2 + 10000, 1);
  ASSERT_EQ(streams->audio.Put(pcm.data(), static_cast<std::int64_t>(pcm.size())), S_OK);
  // With the end marks set up front, the pins drain the rings and then finish, so the graph can
  // complete with no producer thread.
  streams->video.End();
  streams->audio.End();

  ASSERT_EQ(RegisterFilterGraphClass(), S_OK);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)), S_OK);
  CComPtr<IBaseFilter> video(new CVideoPushSource(streams));
  CComPtr<IBaseFilter> audio(new CAudioPushSource(streams));
  // The raw pointers give the test access to the collected lists; the CComPtr holders below keep
  // both sinks alive until those lists have been checked.
  auto* videoSink = new CStampCollector(MEDIATYPE_Video);
  auto* audioSink = new CStampCollector(MEDIATYPE_Audio);
  CComPtr<IBaseFilter> holdVideo(videoSink), holdAudio(audioSink);
  for (auto& [filter, name] : {std::pair<IBaseFilter*, const char16_t*>{video, u"VideoSource"},
                               {audio, u"AudioSource"}, {videoSink, u"V"}, {audioSink, u"A"}}) {
    ASSERT_EQ(graph->AddFilter(filter, name), S_OK);
  }
  CComPtr<IPin> out, in;
  video->GetPin(0, &out.p);
  videoSink->GetPin(0, &in.p);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  // GetPin writes straight into the raw pointer, so the old pins must be released before the
  // variables are used again, or their references would leak.
  out.Release();
  in.Release();
  audio->GetPin(0, &out.p);
  audioSink->GetPin(0, &in.p);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  // All bits set waits without limit, so a stream that never ended would hang the test here.
  ASSERT_EQ(events->WaitForCompletion(static_cast<LONG>(0xFFFFFFFFu), &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  control->Stop();

  // The lists are read after Stop and without the mutex, so these checks must stay below that
  // call.
  ASSERT_EQ(videoSink->starts.size(), 30u);
  EXPECT_EQ(videoSink->starts[29], 9676343);
  EXPECT_EQ(videoSink->ends[29], 9676343 + 333667);
  EXPECT_EQ(videoSink->lengths[0], 256);
  EXPECT_TRUE(videoSink->sync[0]);
  // 45,280 bytes leave as two full chunks and the 10,000 left over, which drain as a short sample.
  ASSERT_EQ(audioSink->lengths, (std::vector<LONG>{17640, 17640, 10000}));
  EXPECT_EQ(audioSink->starts[1], 1000000);
  EXPECT_EQ(audioSink->ends[1], 2000000);
  // The short chunk ends by its real length: 10,000 bytes last 566,893 units of 100 ns, so the end
  // is 2,566,893 and not 3,000,000.
  EXPECT_EQ(audioSink->ends[2], 2000000 + 10000LL * 10000000 / 176400);
}

// A renderer that takes no more ends the push thread: the producer's next
// Puts fail at once rather than each waiting out its time-out for a ring
// nobody empties, and the graph still completes.
TEST(PushSourceGraphTest, ARefusingRendererFailsThePutsAtOnce) {
  auto streams = NtscCdStreams(8, 8);
  streams->video.SetTimeoutMs(60000);
  ASSERT_EQ(RegisterFilterGraphClass(), S_OK);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)), S_OK);
  CComPtr<IBaseFilter> video(new CVideoPushSource(streams));
  auto* sink = new CStampCollector(MEDIATYPE_Video);
  CComPtr<IBaseFilter> holdSink(sink);
  // Has to be set before Run, as the streaming thread reads it with each sample.
  sink->takeAtMost = 3;
  ASSERT_EQ(graph->AddFilter(video, u"VideoSource"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink, u"V"), S_OK);
  CComPtr<IPin> out, in;
  video->GetPin(0, &out.p);
  sink->GetPin(0, &in.p);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  // Begins a fresh run before the streaming starts; the ring's memory and frame size stay.
  streams->video.Restart();
  ASSERT_EQ(control->Run(), S_OK);
  const std::vector<BYTE> frame(256, 7);
  HRESULT put = S_OK;
  int puts = 0;
  // Room for the ring's frames and the few the renderer took; the Put
  // after them fails instead of waiting a minute.
  while (puts < 10 * CVideoRing::kSlots && (put = streams->video.Put(frame.data(), 256)) == S_OK) ++puts;
  // S_OK here would mean that the loop ran to its cap of 600 Puts, and S_FALSE that a Put sat out
  // the full minute.
  EXPECT_EQ(put, E_ABORT);
  // At most 60 frames stay in the ring, three are accepted by the renderer and one more is taken
  // out and refused, which makes 64.
  EXPECT_LE(puts, CVideoRing::kSlots + 4);
  LONG code = 0;
  ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  control->Stop();
  EXPECT_EQ(sink->starts.size(), 3u);
}

// A frame of 64 x 64 at 32 bits needs 16,384 bytes, far over the 1,000 granted, so the connection
// has to fail before any sample is sent.
TEST(PushSourceGraphTest, AllocatorThatGrantsLessIsRefused) {
  auto streams = NtscCdStreams(64, 64);
  CComPtr<IBaseFilter> video(new CVideoPushSource(streams));
  // An input pin whose allocator grants at most 1,000 bytes.
  class CSmallPin : public CBaseInputPin {
   public:
    explicit CSmallPin(CBaseFilter* owner) : CBaseInputPin(owner, u"In") {}
    HRESULT GetAllocator(IMemAllocator** allocator) override {
      CComPtr<CMemAllocator> small = CMemAllocator::Make();
      small->SetMaximumBufferSize(1000);
      *allocator = small.p;
      // The local pointer drops its reference on return, so the caller needs one of its own.
      small.p->AddRef();
      return S_OK;
    }

   protected:
    // Accepts every type, so that the allocator is what makes the connection fail.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
    HRESULT OnReceive(IMediaSample*) override { return S_OK; }
  };
  class CSmallSink : public CBaseFilter {
   public:
    CSmallSink() : CBaseFilter(GUID{}) { AddPin(std::make_unique<CSmallPin>(this)); }
  };
  CComPtr<IBaseFilter> sink(new CSmallSink());
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)), S_OK);
  graph->AddFilter(video, u"VideoSource");
  graph->AddFilter(sink, u"Sink");
  CComPtr<IPin> out, in;
  video->GetPin(0, &out.p);
  sink->GetPin(0, &in.p);
  EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), E_FAIL);
  CComPtr<IPin> peer;
  // The refusal must also undo the connection: the output pin may not go on holding a peer it
  // cannot deliver to.
  EXPECT_EQ(out->ConnectedTo(&peer.p), VFW_E_NOT_CONNECTED);
}

}  // namespace
