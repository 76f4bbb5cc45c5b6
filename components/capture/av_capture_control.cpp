/*
 * Controls one capture device at a time through numbered properties: preview, tuning, tape
 * transport, stills and recording. Open builds a frame source and takes the device lock, and
 * StartPreview starts the source, which then calls into Shared with frames and sound. Shared hands
 * them to the presenter, the recorder and a tuner's monitor stream, copying the pointers it needs
 * under its mutex and calling them outside it. Events from other threads queue up in Shared until
 * a posted message has the event window deliver them. Recording needs a running preview;
 * StopRecord ends the input, and GetRecordPercent is polled until 100 to finish the file.
 */
#include "components/capture/av_capture_control.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <pulse/def.h>
#include <pulse/volume.h>

#include "components/audio/pulse_connection.h"
#include "components/audio/pulse_playback_stream.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/v4l2_ioctl.h"
#include "components/capture/v4l2_tuner.h"
#include "components/capture/v4l2_vbi_reader.h"
#include "components/capture/device_lock.h"
#include "components/capture/pulse_capture_source.h"
#include "components/capture/vbi_capture_graph.h"
#include "components/media/video_frame_presenter.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/yuv_convert.h"
#include "platform/com/task_memory.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/ui/window/window.h"

namespace {

// Carries no data: the events wait in Shared's queue. One message may deliver several of them, so
// a later message can find the queue empty.
constexpr UINT kAvControlEventMessage = WM_USER + 0x4B3;
constexpr int kAvInputTuner = 1;
constexpr int kAvInputComposite = 2;
constexpr int kAvInputSVideo = 3;
constexpr int kAvAudioInputLine = 4099;
constexpr int kAvTapeStop = 4297;
// The control's own notice: the sound server changed the monitor stream.
constexpr UINT kAvMonitorChangedEvent = 0x7FFF0001;

// A row's position is the value of property 59 and the pattern tuner's standard index, and
// kStandardOfCountry refers to it too. Reordering rows changes what callers select.
constexpr AvVideoStandard kAvStandardTable[] = {
    {"NTSC_M", V4L2_STD_NTSC_M},
    {"PAL_B", V4L2_STD_PAL_B},
    {"PAL_D", V4L2_STD_PAL_D},
    {"SECAM_L", V4L2_STD_SECAM_L},
};

// Least significant byte first, one byte at a time, so the record needs no alignment and the
// host's byte order does not matter. The bytes 78 56 34 12 (hex) give 0x12345678; PutAvU32 is the
// inverse.
std::uint32_t GetAvU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One event on its way from Shared::Post to the UI thread. It owns its bytes, because the poster
// has moved on by the time a sink reads them.
struct AvPendingEvent {
  UINT code = 0;
  int value = 0;
  std::vector<std::uint8_t> data;
};

void PutAvU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The V4L2 node's inputs as VIDIOC_ENUMINPUT lists them.
std::vector<v4l2_input> V4l2Inputs(const std::string& node) {
  std::vector<v4l2_input> inputs;
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // A node that cannot be opened looks the same as one without inputs; Open therefore tries the
  // node itself first to report that error.
  if (fd < 0) return inputs;
  // The driver marks the end of the list by refusing the first index past it. The bound of 64 ends
  // the loop even if a driver never refuses.
  for (std::uint32_t i = 0; i < 64; ++i) {
    v4l2_input input{};
    input.index = i;
    if (V4l2Ioctl(fd, VIDIOC_ENUMINPUT, &input) < 0) break;
    inputs.push_back(input);
  }
  ::close(fd);
  return inputs;
}

// The inputs by type: a tuner input is 1, one named "S-Video" 3, any other 2.
std::vector<int> V4l2InputTypes(const std::vector<v4l2_input>& inputs) {
  std::vector<int> types;
  for (const v4l2_input& input : inputs) {
    // The name is a fixed array, so strnlen keeps the read inside it even without a terminating
    // NUL. The comparison below is exact: "S-Video 2" counts as composite.
    const std::string name(reinterpret_cast<const char*>(input.name), strnlen(reinterpret_cast<const char*>(input.name), sizeof input.name));
    types.push_back(input.type == V4L2_INPUT_TYPE_TUNER ? kAvInputTuner
                    : name == "S-Video"                  ? kAvInputSVideo
                                                         : kAvInputComposite);
  }
  return types;
}

// The card tuner behind the first tuner input; -1 without one.
int V4l2TunerIndex(const std::vector<v4l2_input>& inputs) {
  for (const v4l2_input& input : inputs) {
    // This is the driver's tuner number, not the input's position. With a composite input first
    // and a tuner input second whose tuner field is 0, the result is 0.
    if (input.type == V4L2_INPUT_TYPE_TUNER) return static_cast<int>(input.tuner);
  }
  return -1;
}

// Whether the node delivers an MPEG stream (a hardware encoder's node).
bool V4l2OffersMpeg(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool mpeg = false;
  // Stops at the first MPEG format. As with the inputs, the driver ends the list by failing, and
  // 64 bounds the loop.
  for (std::uint32_t i = 0; i < 64 && !mpeg; ++i) {
    v4l2_fmtdesc format{};
    format.index = i;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (::ioctl(fd, VIDIOC_ENUM_FMT, &format) < 0) break;
    mpeg = format.pixelformat == V4L2_PIX_FMT_MPEG;
  }
  ::close(fd);
  return mpeg;
}

// The node's current standard as an index of the table; 0 when the node
// has none the table knows.
int V4l2CurrentStandardIndex(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  v4l2_std_id id = 0;
  const bool read = ::ioctl(fd, VIDIOC_G_STD, &id) == 0;
  ::close(fd);
  if (!read) return 0;
  for (std::size_t i = 0; i < std::size(kAvStandardTable); ++i) {
    // One shared bit is enough and the first matching row wins: a node set to PAL_B and PAL_D
    // together gives 1. An id of 0 matches no row and falls through to 0.
    if ((kAvStandardTable[i].v4l2Id & id) != 0) return static_cast<int>(i);
  }
  return 0;
}

// The standard is a setting of the device and not of the descriptor, so it outlasts this short
// open. False covers both a node that cannot be opened and a driver that refuses the standard.
bool V4l2SetStandard(const std::string& node, std::uint64_t standard) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_std_id id = standard;
  const bool ok = ::ioctl(fd, VIDIOC_S_STD, &id) == 0;
  ::close(fd);
  return ok;
}

bool V4l2SetInput(const std::string& node, int index) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The ioctl takes a pointer to an int it may write to, hence the local copy.
  int value = index;
  const bool ok = ::ioctl(fd, VIDIOC_S_INPUT, &value) == 0;
  ::close(fd);
  return ok;
}

// The pattern test device's tuner: fixed standards and countries, the
// country choosing the standard; channels within the device's range, a
// listed station giving a signal.
class CPatternTuner : public IAvTuner {
 public:
  CPatternTuner(std::string device, const PatternDeviceOptions& options)
      : m_device(std::move(device)), m_low(options.channelLow), m_high(options.channelHigh) {
    // Only the channel numbers are needed here, to tell a station from an empty channel; names and
    // VBI files stay with the control.
    for (const TunerStation& station : options.stations) m_listed.push_back(station.channel);
  }
  HRESULT GetChannel(int* channel) override {
    if (channel == nullptr) return E_POINTER;
    *channel = TestDeviceChannel(m_device);
    return S_OK;
  }
  HRESULT SetChannel(int channel) override {
    // Out of range is refused before anything changes, while a channel in range without a station
    // is tuned and answered with S_FALSE, which still passes SUCCEEDED. With a range of 1 to 20
    // and stations on 5 and 9, channel 9 gives S_OK, 12 gives S_FALSE and 21 gives E_INVALIDARG.
    if (channel < m_low || channel > m_high) return E_INVALIDARG;
    SetTestDeviceChannel(m_device, channel);
    // Two things can be absent: the pointer, when the device has no VBI to follow the tuning, and
    // the function inside it, which the control's Close empties while a caller may still hold this
    // tuner. The hook runs after the channel is set.
    if (onTuned && *onTuned) (*onTuned)(channel);
    return std::find(m_listed.begin(), m_listed.end(), channel) != m_listed.end() ? S_OK : S_FALSE;
  }
  HRESULT GetInputType(int* type) override {
    if (type == nullptr) return E_POINTER;
    *type = m_inputType;
    return S_OK;
  }
  HRESULT GetChannelRange(int* lowest, int* highest) override {
    if (lowest == nullptr || highest == nullptr) return E_POINTER;
    *lowest = m_low;
    *highest = m_high;
    return S_OK;
  }
  HRESULT SetInputType(int type) override {
    // The input type is kept and read back, but the tuning in this class does not depend on it.
    if (type != 0 && type != 1) return E_INVALIDARG;
    m_inputType = type;
    return S_OK;
  }
  HRESULT GetStandardList(std::vector<std::string>* standards) override {
    if (standards == nullptr) return E_POINTER;
    standards->clear();
    for (const AvVideoStandard& s : kAvStandardTable) standards->push_back(s.name);
    return S_OK;
  }
  HRESULT GetStandard(int* index) override {
    if (index == nullptr) return E_POINTER;
    *index = m_standard;
    return S_OK;
  }
  HRESULT GetCountryList(std::vector<std::string>* countries) override {
    if (countries == nullptr) return E_POINTER;
    *countries = {"United States", "Germany", "China", "France"};
    return S_OK;
  }
  HRESULT GetCountry(int* index) override {
    if (index == nullptr) return E_POINTER;
    *index = m_country;
    return S_OK;
  }
  HRESULT SetCountry(int index) override {
    // Indexed in the order of GetCountryList, with values that index kAvStandardTable.
    // SetCountry(2), China, selects standard 2, PAL_D. A change to either list has to be carried
    // over here.
    static constexpr int kStandardOfCountry[] = {0, 1, 2, 3};
    if (index < 0 || index > 3) return E_INVALIDARG;
    m_country = index;
    m_standard = kStandardOfCountry[index];
    return S_OK;
  }

  // The control's hook for a tune (UI thread); cleared when it closes.
  std::shared_ptr<std::function<void(int)>> onTuned;

 private:
  std::string m_device;
  int m_low = 0;
  int m_high = 0;
  std::vector<int> m_listed;
  int m_inputType = 0;
  int m_standard = 0;
  int m_country = 0;
};

constexpr int kAvTapePlay = 4296;
constexpr int kAvTapeFreeze = 4298;
constexpr int kAvTapeFastForward = 4300;
constexpr int kAvTapeRewind = 4301;
// The modes run from 4296 to 4301 with 4299 unassigned. SetValue checks property 101 against these
// two bounds and excludes the gap separately.
constexpr int kAvTapeFirstMode = kAvTapePlay;
constexpr int kAvTapeLastMode = kAvTapeRewind;
// The mode a tape has once its control closed: every operation fails.
constexpr int kAvTapeGone = 0;

// The pattern test device's tape transport: each operation moves the
// tape's mode, which the control reads back as property 101. Winding at
// play speed is a way of playing, so it starts only from play.
class CPatternTransport : public IAvTransport {
 public:
  // The mode is shared with the control, so a change made here shows in property 101 at once, and
  // a transport that outlives the control still has a mode to look at.
  explicit CPatternTransport(std::shared_ptr<std::atomic<int>> mode) : m_mode(std::move(mode)) {}
  HRESULT Play() override { return Move(kAvTapePlay); }
  HRESULT Pause() override { return Move(kAvTapeFreeze); }
  HRESULT Stop() override { return Move(kAvTapeStop); }
  HRESULT FastForward() override { return Move(kAvTapeFastForward); }
  HRESULT Rewind() override { return Move(kAvTapeRewind); }
  HRESULT PlayFastForward(int speed) override { return WindFromPlay(speed, kAvTapeFastForward); }
  HRESULT PlayRewind(int speed) override { return WindFromPlay(speed, kAvTapeRewind); }

 private:
  // The exchange succeeds only if the mode is still the one just checked. When it fails it reloads
  // the current mode and the loop checks again. A plain store could overwrite the kAvTapeGone that
  // Close writes in between and bring a closed tape back to life.
  HRESULT Move(int mode) {
    int current = m_mode->load();
    do {
      if (current == kAvTapeGone) return E_UNEXPECTED;
    } while (!m_mode->compare_exchange_weak(current, mode));
    return S_OK;
  }
  HRESULT WindFromPlay(int speed, int mode) {
    if (speed != kAvTransportPlaySpeed) return E_INVALIDARG;
    int playing = kAvTapePlay;
    // One step from play to winding. The strong form is needed because there is no loop: the weak
    // one may fail without cause. A stopped, paused or closed tape is not in play mode and gives
    // E_UNEXPECTED.
    return m_mode->compare_exchange_strong(playing, mode) ? S_OK : E_UNEXPECTED;
  }

  std::shared_ptr<std::atomic<int>> m_mode;
};

}  // namespace

// The part of the control that other threads reach. The mutex guards latest, recorder, events and
// monitor; users copy the pointer under it and call the object after releasing it, so slow work
// blocks nobody and no foreign lock is taken under ours. The source receives this object as a bare
// pointer and must be stopped before it goes, while listeners and recorder callbacks hold weak
// pointers.
struct CAvCaptureControl::Shared : ICaptureFrameSink {
  std::mutex mutex;
  std::shared_ptr<const CaptureVideoFrame> latest;
  std::shared_ptr<CAvRecorder> recorder;
  std::deque<AvPendingEvent> events;
  std::atomic<HWND> eventWindow{nullptr};
  // Read without the lock, which rests on the order of calls: StartPreview sets it before starting
  // the source, and StopSource clears it after stopping the source.
  CVideoFramePresenter* presenter = nullptr;  // lives while the source runs
  // PauseResume: new pictures are not shown.
  std::atomic<bool> held{false};
  std::vector<std::shared_ptr<CVideoPicture>> pool;  // the device thread's
  // The recording's sound comes from a sound server source, not the device.
  std::atomic<bool> serverSound{false};
  // The device has a tape with time code.
  std::atomic<bool> tape{false};
  // Points into the owning control, so frames may arrive only while that control exists; its
  // destructor closes the source first.
  std::atomic<std::int64_t>* delivered = nullptr;
  // A tuner's sound played while previewing (null: not played).
  std::shared_ptr<CPulsePlaybackStream> monitor;

  void Post(UINT code, int value, std::vector<std::uint8_t> data) {
    // Read once, so that the test and the PostMessage below use the same handle even if Close
    // clears the member meanwhile. The event is queued before the message goes out, so the handler
    // finds it there.
    const HWND window = eventWindow;
    if (window == nullptr) return;  // no UI thread to deliver on
    {
      std::lock_guard<std::mutex> guard(mutex);
      events.push_back(AvPendingEvent{code, value, std::move(data)});
    }
    ::PostMessage(window, kAvControlEventMessage, 0, 0);
  }

  // Called by the source for each frame. Storing the frame, recording it and sending the time code
  // come before the test for held, so a paused preview still records and GrabStill still gets new
  // pictures.
  void OnVideoFrame(std::shared_ptr<const CaptureVideoFrame> frame) override {
    std::shared_ptr<CAvRecorder> recording;
    {
      std::lock_guard<std::mutex> guard(mutex);
      latest = frame;
      recording = recorder;
    }
    if (recording) recording->PushVideo(frame);
    // A tape's time code once a second (25 frames a second of tape):
    // hours, minutes, seconds, frames as 16-bit values at 24..31.
    if (tape && frame->index % 25 == 0) {
      // Frame 91525 is second 3661, which makes 1 hour, 1 minute and 1 second. The frames part
      // stays 0 because a record goes out only on the first frame of a second.
      std::vector<std::uint8_t> record(32, 0);
      const std::int64_t seconds = frame->index / 25;
      const std::uint16_t parts[4] = {static_cast<std::uint16_t>(seconds / 3600 % 24),
                                      static_cast<std::uint16_t>(seconds / 60 % 60),
                                      static_cast<std::uint16_t>(seconds % 60), 0};
      // Each part is stored low byte first: hours at 24 and 25, minutes at 26 and 27, seconds at
      // 28 and 29, frames at 30 and 31.
      for (int i = 0; i < 4; ++i) {
        record[static_cast<std::size_t>(24 + 2 * i)] = static_cast<std::uint8_t>(parts[i]);
        record[static_cast<std::size_t>(25 + 2 * i)] = static_cast<std::uint8_t>(parts[i] >> 8);
      }
      Post(kAvEventTimeCode, 0, std::move(record));
    }
    if (presenter == nullptr || held) return;
    // The picture as top-down 32-bit rows for the window, converted in
    // place: both images lie over the frames' own memory.
    std::shared_ptr<CVideoPicture> picture = FreePicture(frame->width, frame->height);
    // Microseconds become units of 100 nanoseconds: 40000 us is stored as 400000.
    picture->time = frame->timeUs * 10;
    // The cast is there because the image wrapper wants writable bits. The frame is shared with
    // the recorder and GrabStill, so the conversion must only read from this image.
    std::unique_ptr<CImageBuffer> yuy2 =
        CImageBufferOnBits(frame->width, frame->height, 16, const_cast<BYTE*>(frame->yuyv.data()));
    std::unique_ptr<CImageBuffer> rgb = CImageBufferOnBits(frame->width, frame->height, 32, picture->pixels.data());
    // After a failed conversion the picture stays in the pool for reuse; it is neither shown nor
    // counted.
    if (!ConvertYuy2ToRgb(*yuy2, *rgb)) return;
    presenter->Offer(std::move(picture));
    ++*delivered;
  }

  // A picture of the size that neither the window nor a paint holds any
  // more (the device thread's small pool), else a new one.
  std::shared_ptr<CVideoPicture> FreePicture(int width, int height) {
    for (const auto& p : pool) {
      // A count of 1 means that only the pool holds the picture. Nobody else has a reference to
      // copy from then, so the count cannot rise while the device thread takes it. The size must
      // match too, since the pixel buffer is not resized.
      if (p.use_count() == 1 && p->width == width && p->height == height) return p;
    }
    auto made = std::make_shared<CVideoPicture>();
    made->width = width;
    made->height = height;
    // Four bytes per pixel, so 640 x 480 needs 1228800 bytes. The factors are widened before
    // multiplying to keep the product out of int range.
    made->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Dropping the oldest entry releases only the pool's reference; a window still painting that
    // picture keeps it alive. This also flushes out pictures of an earlier size.
    if (pool.size() >= 3) pool.erase(pool.begin());
    pool.push_back(made);
    return made;
  }

  void OnAudio(const std::int16_t* samples, std::size_t frames) override {
    std::shared_ptr<CPulsePlaybackStream> playing;
    {
      std::lock_guard<std::mutex> guard(mutex);
      playing = monitor;
    }
    // A held preview's sound is corked: nothing is written that would wait
    // for it.
    if (playing && !held) playing->Write(samples, frames * kCaptureAudioChannels * sizeof(std::int16_t));
    // With a sound server source chosen, the device's own samples are kept from the recorder,
    // otherwise two lines would run into one track. The monitor above plays them regardless.
    if (!serverSound) PushSound(samples, frames);
  }

  // The one way for sound into the recorder, used by OnAudio for the device's line and by the
  // callback in StartRecord for the server's. Samples that arrive without a recorder are dropped.
  void PushSound(const std::int16_t* samples, std::size_t frames) {
    std::shared_ptr<CAvRecorder> recording;
    {
      std::lock_guard<std::mutex> guard(mutex);
      recording = recorder;
    }
    if (recording) recording->PushAudio(samples, frames);
  }

  // The recorder stays in Shared after its input ends, so StopRecord or GetRecordPercent can still
  // find and finish it. The event is posted afterwards, so a sink that reacts to it meets a
  // recording that is already ending.
  void OnSourceEnded(int reason) override {
    std::shared_ptr<CAvRecorder> recording;
    {
      std::lock_guard<std::mutex> guard(mutex);
      recording = recorder;
    }
    // The file is finished with what arrived before the device went.
    if (recording) recording->EndInput();
    Post(kAvEventDeviceState, reason, {});
  }
};

namespace {

// Delivers the control's queued events to its sinks on the UI thread.
class CAvEventWindow : public CWindow {
 public:
  explicit CAvEventWindow(std::function<void()> deliver) : m_deliver(std::move(deliver)) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kAvControlEventMessage) {
      m_deliver();
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void()> m_deliver;
};

}  // namespace

// The counter belongs to the control and Shared merely points to it, which adds to the reasons why
// the source must stop before the control is destroyed.
CAvCaptureControl::CAvCaptureControl() : m_shared(std::make_shared<Shared>()) {
  m_shared->delivered = &m_delivered;
}

// Close returns at once when nothing is open, so an explicit Close before destruction does no
// harm.
CAvCaptureControl::~CAvCaptureControl() { Close(); }

// Accepts a video device, a sound device or both, and fails when one is already open. The source
// is only created here; it starts in StartPreview.
HRESULT CAvCaptureControl::Open(const std::shared_ptr<IAvMoniker>& video, const std::shared_ptr<IAvMoniker>& audio,
                                HWND owner, HWND videoWindow, int, const std::string& registryPath) {
  if (m_open) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  const auto asDevice = [](const std::shared_ptr<IAvMoniker>& m) -> std::shared_ptr<CAvDeviceMoniker> {
    // The class id is tested first because the static cast does not check the object's real type.
    // A foreign moniker becomes null.
    if (!m || m->GetClassId() != CLSID_RyxAvDeviceMoniker) return nullptr;
    return std::static_pointer_cast<CAvDeviceMoniker>(m);
  };
  std::shared_ptr<CAvDeviceMoniker> device = asDevice(video);
  std::shared_ptr<CAvDeviceMoniker> sound = asDevice(audio);
  // A moniker that was given but came back null is of the wrong kind, whereas one that was not
  // given is fine as long as the other is there.
  if ((video && !device) || (audio && !sound) || (!device && !sound)) return E_INVALIDARG;
  std::unique_ptr<ICaptureFrameSource> source;
  std::vector<int> inputs;
  bool transport = false;
  bool mpegCapable = false;
  int standard = 0;
  int v4l2Tuner = -1;
  if (device) {
    if (device->DeviceClass() == AvDeviceClass::kPattern) {
      PatternDeviceOptions options;
      if (!FindTestDevice(device->Id(), &options)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      source = MakePatternCaptureSource(device->Id());
      inputs = options.inputTypes;
      transport = options.transport;
      mpegCapable = options.mpegStream;
    } else if (device->DeviceClass() == AvDeviceClass::kV4l2) {
      // A trial open that yields a precise error: a missing node is reported as not found, any
      // other failure as access denied. The query helpers below would just return empty results.
      const int fd = ::open(device->Node().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      ::close(fd);
      const std::vector<v4l2_input> nodeInputs = V4l2Inputs(device->Node());
      inputs = V4l2InputTypes(nodeInputs);
      mpegCapable = V4l2OffersMpeg(device->Node());
      standard = V4l2CurrentStandardIndex(device->Node());
      v4l2Tuner = V4l2TunerIndex(nodeInputs);
      source = MakeV4l2CaptureSource(device->Node());
      m_v4l2Node = device->Node();
    } else {
      return E_INVALIDARG;
    }
    if (!source) return E_FAIL;
  }
  std::unique_ptr<CDeviceLock> lock;
  // One lock is taken, on the video device if there is one, else on the sound device. It moves to
  // m_lock on success; on failure the unstarted source is released with the local pointer.
  const HRESULT locked = CDeviceLock::Acquire(device ? device->LockId() : sound->LockId(), &lock);
  if (FAILED(locked)) return locked;

  auto window = std::make_unique<CAvEventWindow>([this] {
    std::deque<AvPendingEvent> events;
    {
      std::lock_guard<std::mutex> guard(m_shared->mutex);
      // Taking the whole queue in one swap lets the sinks run without the mutex, so they may call
      // control methods that lock it. Events posted meanwhile go into the emptied queue and bring
      // their own message.
      events.swap(m_shared->events);
    }
    for (const AvPendingEvent& e : events) {
      // Meant for the control itself and not passed to the sinks.
      if (e.code == kAvMonitorChangedEvent) {
        OnMonitorChanged();
        continue;
      }
      // The copy also holds a reference to each sink, so one that unadvises itself stays alive
      // until its call returns. It is made anew for each event, so a removed sink misses the next
      // one.
      const auto sinks = m_sinks;  // a sink may unadvise while called
      for (const auto& [cookie, sink] : sinks) sink->OnEvent(e.code, e.value, e.data);
    }
  });
  // Without this window Open still succeeds, but Post then drops every event.
  if (window->Create(nullptr, WS_POPUP, RECT{0, 0, 1, 1})) {
    m_shared->eventWindow = window->GetSafeHwnd();
    m_eventWindow = std::move(window);
  }
  m_presenter = std::make_unique<CVideoFramePresenter>();
  m_presenter->SetOutputWindow(videoWindow);
  m_videoWindow = videoWindow;
  m_owner = owner;
  m_source = std::move(source);
  m_sizes = m_source ? m_source->OfferedSizes() : std::vector<std::pair<int, int>>{};
  // Each Open starts again from the default format, so a SetFrameRate or a size from before it is
  // lost. The default size is then replaced by the nearest one the source offers.
  m_format = CaptureFormat{};
  if (!m_sizes.empty()) {
    const auto size = NearestCaptureSize(m_sizes, m_format.width, m_format.height);
    m_format.width = size.first;
    m_format.height = size.second;
  }
  m_inputs = inputs;
  m_transport = transport;
  m_mpegCapable = mpegCapable;
  // A device that can deliver MPEG starts with it selected; SetDeviceRecord can turn it off and
  // on.
  m_mpegStream = mpegCapable;
  m_shared->tape = transport;
  if (device && device->DeviceClass() == AvDeviceClass::kPattern) {
    if (std::find(inputs.begin(), inputs.end(), kAvInputTuner) != inputs.end()) {
      PatternDeviceOptions options;
      FindTestDevice(device->Id(), &options);
      auto tuner = std::make_shared<CPatternTuner>(device->Id(), options);
      m_tuner = tuner;
      m_stations = options.stations;
      std::map<int, std::string> vbiFiles;
      for (const TunerStation& station : m_stations) {
        // Stations without a VBI file are left out. If none has one, there is no VBI graph and the
        // tuner gets no hook.
        if (!station.vbiFile.empty()) vbiFiles[station.channel] = station.vbiFile;
      }
      if (!vbiFiles.empty()) {
        m_vbi = std::make_unique<CVbiCaptureGraph>(std::move(vbiFiles));
        // The function sits behind a shared pointer because it captures this, while the tuner may
        // be held longer than the control stays open. Close empties the function and so cuts off
        // every holder of the pointer.
        m_onTuned = std::make_shared<std::function<void(int)>>([this](int channel) { OnTuned(channel); });
        tuner->onTuned = m_onTuned;
      }
    }
    if (transport) {
      // One mode for two users: the transport changes it, property 101 reads and writes it. A
      // newly opened tape is stopped.
      m_tapeMode = std::make_shared<std::atomic<int>>(kAvTapeStop);
      m_tape = std::make_shared<CPatternTransport>(m_tapeMode);
    }
  }
  // A card with a tuner input: its tuner tunes by the country's channel
  // plan; its raw VBI device, when it has one, feeds the VBI graph.
  if (v4l2Tuner >= 0) {
    // If the device cannot be opened here, the control opens all the same, without a tuner. device
    // is set, since only the V4L2 branch above makes v4l2Tuner 0 or more.
    if (std::shared_ptr<IV4l2Device> node = OpenV4l2Device(device->Node())) {
      auto tuner = std::make_shared<CV4l2Tuner>(std::move(node), static_cast<std::uint32_t>(v4l2Tuner));
      m_tuner = tuner;
      const std::string vbiNode = V4l2VbiNodeOf(device->Node());
      if (!vbiNode.empty()) {
        // The opener keeps its own copy of the node's name, because the graph may call it after
        // Open has returned.
        m_vbi = std::make_unique<CVbiCaptureGraph>(VbiDeviceOpener([vbiNode] { return OpenV4l2VbiDevice(vbiNode); }));
        m_onTuned = std::make_shared<std::function<void(int)>>([this](int channel) { OnTuned(channel); });
        tuner->onTuned = m_onTuned;
      }
    }
  }
  m_lock = std::move(lock);
  m_video = device;
  m_audio = sound;
  // Created now, but started by StartRecord and stopped by FinishRecorder: the server's source is
  // captured only for a recording.
  if (sound && sound->DeviceClass() == AvDeviceClass::kPulseSource) {
    m_serverSound = std::make_unique<CPulseSoundSource>(sound->Id());
  }
  // GetValue answers E_INVALIDARG for an id that is missing from this map, so properties that must
  // be readable from the start get a value below.
  m_values.clear();
  m_values[19] = 0;
  m_values[59] = standard;
  // A sound server source given at opening is the line recorded at first.
  m_values[355] = m_audio && m_source && m_source->HasAudio() ? 1 : 0;
  // 91 is the monitor's mute, 92 its volume and 96 the recording volume, both volumes from 0 to
  // 255.
  m_values[91] = 0;
  m_values[92] = 255;
  m_values[96] = 255;
  m_values[kAvPropVbiState] = 0;
  // The tuning space of a tuner: 1 (antenna and cable alike).
  if (m_tuner) m_values[kAvPropTunerSpaceKind] = 1;
  // A tuner's channel lists are kept under the program's registry path.
  if (m_tuner) m_tuningSpaces = MakeAvTuningSpaces(registryPath);
  m_reportedStation.clear();
  m_reportedChannel = -1;
  m_open = true;
  return S_OK;
}

// The order matters: the source stops before the presenter and the recorder go away, and the
// recorder is finished while the control is still whole. A second Close does nothing and returns
// S_OK.
HRESULT CAvCaptureControl::Close() {
  if (!m_open) return S_OK;
  StopSource();
  FinishRecorder();
  m_presenter.reset();
  // Cleared before the window is destroyed, so that a late Post drops its event instead of
  // addressing a dead window.
  m_shared->eventWindow = nullptr;
  if (m_eventWindow) m_eventWindow->DestroyWindow();
  m_eventWindow.reset();
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    // Events that were queued but not yet delivered are discarded; the sinks hear nothing after
    // Close.
    m_shared->events.clear();
    m_shared->latest.reset();
  }
  m_sinks.clear();
  m_source.reset();
  m_serverSound.reset();
  // Assigns to the shared function itself, not to this pointer, so that a tuner still held by a
  // caller finds it empty too.
  if (m_onTuned) *m_onTuned = nullptr;
  m_onTuned.reset();
  m_vbi.reset();
  m_tuner.reset();
  m_tuningSpaces.reset();
  m_tape.reset();
  // A transport still held elsewhere drives nothing any more.
  if (m_tapeMode) *m_tapeMode = kAvTapeGone;
  m_tapeMode.reset();
  m_shared->tape = false;
  // The lock is given up after the source, the recorder and the tuner have been released, so the
  // next user does not meet a device still in use.
  m_lock.reset();
  m_video.reset();
  m_audio.reset();
  m_v4l2Node.clear();
  m_mpegCapable = false;
  m_mpegStream = false;
  m_open = false;
  return S_OK;
}

// A toggle for what is seen and heard: the source and a recording keep running. held changes
// before the stream is corked, so that OnAudio stops writing to a stream that will not drain.
HRESULT CAvCaptureControl::PauseResume() {
  if (!m_open || !m_running) return E_UNEXPECTED;
  const bool hold = !m_shared->held;
  m_shared->held = hold;
  std::shared_ptr<CPulsePlaybackStream> stream;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    stream = m_shared->monitor;
  }
  if (stream) stream->Cork(hold);
  return S_OK;
}

bool CAvCaptureControl::IsHeld() const { return m_shared->held; }

// Stops the preview and its sound and lifts a pause, but leaves the recorder alone: Close and
// StopPreview call FinishRecorder next, whereas StartPreview does not.
void CAvCaptureControl::StopSource() {
  m_shared->held = false;
  if (m_vbi) m_vbi->Stop();
  if (m_source) m_source->Stop();
  StopMonitorSound();
  m_shared->presenter = nullptr;
  m_running = false;
}

void CAvCaptureControl::FinishRecorder() {
  std::shared_ptr<CAvRecorder> recorder;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    // Moving the pointer out under the lock cuts off new input and leaves null behind, so a second
    // call ends at the test below. A callback already running has its own reference.
    recorder = std::move(m_shared->recorder);
  }
  if (m_serverSound) m_serverSound->Stop();
  m_shared->serverSound = false;
  if (!recorder) return;
  recorder->EndInput();
  // Join comes before Progress, so that the stored figures are the final ones. The call returns
  // once the file is complete, however long that takes.
  m_lastRecordOk = recorder->Join();
  m_lastProgress = recorder->Progress();
}

// Properties that reflect the device's state are worked out in the switch; the rest come from
// m_values as last set.
HRESULT CAvCaptureControl::GetValue(int id, int* value) {
  if (value == nullptr) return E_POINTER;
  if (!m_open) return E_UNEXPECTED;
  switch (id) {
    case 1:
      *value = m_transport ? 0 : -1;
      return S_OK;
    case 17:
      *value = static_cast<int>(m_inputs.size());
      return S_OK;
    case 18: {
      // 18 is the type of the input that 19 selects. With a sound device alone there are no
      // inputs, and the answer is E_FAIL.
      const int index = m_values[19];
      if (index < 0 || index >= static_cast<int>(m_inputs.size())) return E_FAIL;
      *value = m_inputs[static_cast<std::size_t>(index)];
      return S_OK;
    }
    // Width in the upper 16 bits, height in the lower: 640 x 480 reads as 0x028001E0.
    case 26:
      *value = (m_format.width << 16) | m_format.height;
      return S_OK;
    // 0 to 2 sound lines: the video device's own and the sound device given to Open.
    // GetAudioInputName and property 355 number them in that order.
    case 88:
      *value = (m_source && m_source->HasAudio() ? 1 : 0) + (m_audio ? 1 : 0);
      return S_OK;
    case 100:
      *value = m_transport ? 1 : 0;
      return S_OK;
    case 101:
      *value = m_tapeMode ? m_tapeMode->load() : kAvTapeStop;
      return S_OK;
    case kAvPropVbiState:
      // 2 while the VBI graph decodes the tuned channel's VBI; else what
      // was set (0 at opening).
      if (m_vbi && m_vbi->IsFeeding()) {
        *value = kAvVbiDecoding;
        return S_OK;
      }
      break;
    default:
      break;
  }
  const auto it = m_values.find(id);
  if (it == m_values.end()) return E_INVALIDARG;
  *value = it->second;
  return S_OK;
}

HRESULT CAvCaptureControl::SetValue(int id, int value) {
  if (!m_open && id != 302 && id != 303) {
    // The wrapper sets the device indexes before Open.
    return E_UNEXPECTED;
  }
  switch (id) {
    case 18:
      // Selects the first input of the wanted type by way of property 19, so the hardware is
      // switched as well. With inputs of types 1, 2, 2 the value 2 picks index 1; the last input
      // can be reached only through 19.
      for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        if (m_inputs[i] == value) return SetValue(19, static_cast<int>(i));
      }
      return E_INVALIDARG;
    case 19:
      if (value < 0 || value >= static_cast<int>(m_inputs.size())) return E_INVALIDARG;
      // The node is switched before the index is stored, so after a refusal property 19 still
      // names the old input.
      if (!m_v4l2Node.empty() && !V4l2SetInput(m_v4l2Node, value)) return E_FAIL;
      break;
    case 26: {
      // The nearest offered size is taken instead of refusing an odd one, so a caller should read
      // the property back. A width of 0 from the search counts as failure.
      const auto size = NearestCaptureSize(m_sizes, value >> 16, value & 0xFFFF);
      if (size.first == 0) return E_FAIL;
      m_format.width = size.first;
      m_format.height = size.second;
      return S_OK;
    }
    case 91:
      m_values[id] = value != 0 ? 1 : 0;
      ApplyMonitorVolume();
      return S_OK;
    case 92:
    case 96:
      if (value < 0 || value > 255) return E_INVALIDARG;
      if (id == 92) {
        // Stored first, because ApplyMonitorVolume reads the level from m_values; without a
        // playing stream the value waits there for the next one.
        m_values[id] = value;
        ApplyMonitorVolume();
        return S_OK;
      }
      // The recording volume of a sound server source is the source's own.
      if (id == 96 && m_audio && m_audio->DeviceClass() == AvDeviceClass::kPulseSource &&
          FAILED(CPulseSoundSource::SetSourceVolume(m_audio->Id(), value))) {
        return E_FAIL;
      }
      break;
    case 355: {
      // The sound line recorded: 0 the device's own when it has one, the
      // server's source after it.
      int lines = 0;
      // With both lines present 0 and 1 are valid. With a server source alone only 0 is, and
      // StartRecord still records that source. The choice is read when a recording starts.
      GetValue(88, &lines);
      if (value < 0 || value >= lines) return E_INVALIDARG;
      break;
    }
    case 101:
      if (!m_transport) return E_NOTIMPL;
      // Accepts 4296, 4297, 4298, 4300 and 4301; first mode plus 3 is the gap at 4299.
      if (value < kAvTapeFirstMode || value > kAvTapeLastMode || value == kAvTapeFirstMode + 3) return E_INVALIDARG;
      if (m_tapeMode) *m_tapeMode = value;
      return S_OK;
    case 59:
      return SetVideoStandard(value);
    case kAvPropDeviceRecord:
      return E_INVALIDARG;  // a record, not an int (SetValueData)
    // The number of inputs, the number of sound lines and the presence of a tape follow from the
    // device and cannot be set.
    case 17:
    case 88:
    case 100:
      return E_ACCESSDENIED;
    default:
      break;
  }
  m_values[id] = value;
  return S_OK;
}

HRESULT CAvCaptureControl::SetValueData(int id, const void* data, std::size_t size) {
  if (data == nullptr) return E_POINTER;
  if (id == 11) {
    if (size != sizeof(RECT)) return E_INVALIDARG;
    const RECT& rect = *static_cast<const RECT*>(data);
    // Edges become a position and a size: 10, 20, 330, 260 gives 320 x 240 at 10, 20. A rectangle
    // with swapped edges yields a negative size, which SetVideoPosition refuses.
    return SetVideoPosition(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }
  if (id == 456) {
    // Takes exactly size bytes. No terminator is needed, and a NUL counted in size would become
    // part of the path.
    m_tempFolder.assign(static_cast<const char*>(data), size);
    return S_OK;
  }
  if (id == kAvPropDeviceRecord) return SetDeviceRecord(static_cast<const std::uint8_t*>(data), size);
  return E_INVALIDARG;
}

HRESULT CAvCaptureControl::GetValueData(int id, void* data, std::size_t size) {
  if (data == nullptr) return E_POINTER;
  if (id == kAvPropStationInfo) return GetStationInfo(data, size);
  if (id == kAvPropTuningSpaces) {
    // data must point to a live shared_ptr, since the pointer is assigned and whatever it held
    // before is released.
    if (size != sizeof(std::shared_ptr<IAvTuningSpaces>)) return E_INVALIDARG;
    if (!m_open) return E_UNEXPECTED;
    if (!m_tuningSpaces) return E_NOTIMPL;
    *static_cast<std::shared_ptr<IAvTuningSpaces>*>(data) = m_tuningSpaces;
    return S_OK;
  }
  if (id == kAvPropVbiGraph) {
    if (size != sizeof(IGraphBuilder*)) return E_INVALIDARG;
    IGraphBuilder* graph = m_vbi ? m_vbi->Graph() : nullptr;
    if (graph == nullptr) return E_FAIL;
    // The caller gets its own reference and has to Release it.
    graph->AddRef();
    *static_cast<IGraphBuilder**>(data) = graph;
    return S_OK;
  }
  if (id != kAvPropDeviceRecord) return E_INVALIDARG;
  if (!m_open) return E_UNEXPECTED;
  // The caller's buffer holds the whole record or nothing is written.
  if (size < kAvDeviceRecordBytes) return E_INVALIDARG;
  // Built in a zeroed local buffer, so unset fields and the rest of the name are 0. A larger
  // caller's buffer is filled only up to the record's length.
  std::uint8_t record[kAvDeviceRecordBytes] = {};
  int audioInputs = 0;
  GetValue(88, &audioInputs);
  PutAvU32(record, static_cast<std::uint32_t>(kAvDeviceRecordBytes));
  PutAvU32(record + kAvDeviceRecordKindOffset, static_cast<std::uint32_t>(m_video ? m_video->Kind() : 0));
  PutAvU32(record + kAvDeviceRecordVideoInputsOffset, static_cast<std::uint32_t>(m_inputs.size()));
  PutAvU32(record + kAvDeviceRecordAudioInputsOffset, static_cast<std::uint32_t>(audioInputs));
  PutAvU32(record + kAvDeviceRecordStreamKindOffset, m_mpegStream ? static_cast<std::uint32_t>(kAvStreamKindMpeg) : 0u);
  // The name is cut to leave its terminating NUL inside the record.
  const std::string& name = m_video ? m_video->Name() : m_audio->Name();
  // The byte kept back here is already 0 and serves as the terminator. Reading m_audio's name
  // above relies on Open having required at least one device.
  const std::size_t room = kAvDeviceRecordBytes - kAvDeviceRecordNameOffset - 1;
  std::memcpy(record + kAvDeviceRecordNameOffset, name.data(), std::min(name.size(), room));
  std::memcpy(data, record, kAvDeviceRecordBytes);
  return S_OK;
}

// The name is kept together with its channel, so GetStationInfo can ignore it once another channel
// is tuned.
void CAvCaptureControl::ReportStation(int channel, const std::string& name) {
  m_reportedChannel = channel;
  m_reportedStation = name;
}

HRESULT CAvCaptureControl::GetStationInfo(void* data, std::size_t size) {
  if (size != sizeof(AvStationInfo)) return E_INVALIDARG;
  if (!m_open) return E_UNEXPECTED;
  if (!m_tuner) return E_NOTIMPL;
  // Cleared before the steps that can still fail, so the caller does not find an old station
  // pointer after an error or S_FALSE.
  auto* info = static_cast<AvStationInfo*>(data);
  *info = AvStationInfo{};
  int channel = 0;
  if (FAILED(m_tuner->GetChannel(&channel))) return E_FAIL;
  // Picks up a name the VBI graph has decoded since the last call, if there is one. The channel
  // was read just before, so the name is filed under the channel now tuned.
  if (m_vbi) {
    if (const auto name = m_vbi->PollStationName()) ReportStation(channel, *name);
  }
  const auto listed = std::find_if(m_stations.begin(), m_stations.end(),
                                   [&](const TunerStation& s) { return s.channel == channel; });
  if (listed == m_stations.end()) return S_FALSE;
  // The name the VBI reported on this channel, else the table's.
  const std::string& name = m_reportedChannel == channel ? m_reportedStation : listed->name;
  // The caller owns the record and frees it with CoTaskMemFree. Zeroing it and leaving out the
  // last byte keeps a shortened name terminated.
  auto* record = static_cast<std::uint8_t*>(CoTaskMemAlloc(kAvStationRecordBytes));
  if (record == nullptr) return E_OUTOFMEMORY;
  std::memset(record, 0, kAvStationRecordBytes);
  std::memcpy(record + kAvStationNameOffset, name.data(),
              std::min(name.size(), kAvStationRecordBytes - kAvStationNameOffset - 1));
  info->station = record;
  return S_OK;
}

// Length is compared first, so the fields are read only from a buffer of full size. Each check
// comes before m_mpegStream changes, and a rejected record has no effect.
HRESULT CAvCaptureControl::SetDeviceRecord(const std::uint8_t* record, std::size_t size) {
  if (!m_open) return E_UNEXPECTED;
  // The record as a whole: its length, its own size field and a name that
  // ends inside it.
  if (size != kAvDeviceRecordBytes || GetAvU32(record) != kAvDeviceRecordBytes) return E_INVALIDARG;
  const std::uint8_t* name = record + kAvDeviceRecordNameOffset;
  if (std::memchr(name, 0, kAvDeviceRecordBytes - kAvDeviceRecordNameOffset) == nullptr) return E_INVALIDARG;
  const std::uint32_t kind = GetAvU32(record + kAvDeviceRecordStreamKindOffset);
  if (kind != 0 && kind != static_cast<std::uint32_t>(kAvStreamKindMpeg)) return E_INVALIDARG;
  // Only a device that offers an MPEG stream can be asked for one; the
  // other fields describe the device and are not changed by a write.
  if (kind != 0 && !m_mpegCapable) return E_FAIL;
  m_mpegStream = kind != 0;
  return S_OK;
}

HRESULT CAvCaptureControl::SetVideoStandard(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kAvStandardTable))) return E_INVALIDARG;
  // The index becomes a V4L2 id, for instance 1 becomes V4L2_STD_PAL_B, which a card and a test
  // device receive alike. For a sound device alone the index is just stored.
  const std::uint64_t standard = kAvStandardTable[index].v4l2Id;
  if (!m_v4l2Node.empty()) {
    // A failed switch leaves the node, and the property, as they were.
    if (!V4l2SetStandard(m_v4l2Node, standard)) return E_FAIL;
  } else if (m_video && m_video->DeviceClass() == AvDeviceClass::kPattern) {
    SetTestDeviceStandard(m_video->Id(), standard);
  }
  m_values[59] = index;
  return S_OK;
}

// The rate is a fraction, so 30000 over 1001 gives 29.97 frames a second. It is handed to the
// source by StartPreview and to the recorder by StartRecord.
HRESULT CAvCaptureControl::SetFrameRate(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0) return E_INVALIDARG;
  m_format.fpsNum = numerator;
  m_format.fpsDen = denominator;
  return S_OK;
}

HRESULT CAvCaptureControl::StartPreview() {
  if (!m_open) return E_UNEXPECTED;
  if (!m_source) return S_FALSE;  // sound only: nothing to show
  // Makes a call during a running preview a restart, which also lifts a pause.
  StopSource();
  // Set before the source starts, so the very first frame can be shown; taken back if the start
  // fails.
  m_shared->presenter = m_presenter.get();
  const HRESULT started = m_source->Start(m_format, m_shared.get());
  if (FAILED(started)) {
    m_shared->presenter = nullptr;
    return started;
  }
  m_running = true;
  StartMonitorSound();
  if (m_vbi) {
    int channel = 0;
    // m_tuner needs no test: Open creates a VBI graph only along with a tuner.
    if (SUCCEEDED(m_tuner->GetChannel(&channel))) m_vbi->Start(channel);
  }
  return S_OK;
}

// Reached through the tuner's hook after a tune. While the preview is stopped nothing needs doing,
// because StartPreview asks the tuner for its channel.
void CAvCaptureControl::OnTuned(int channel) {
  // Teletext follows the tuned channel while the preview runs; a channel
  // without a readable VBI file has none.
  if (!m_vbi || !m_running) return;
  if (m_vbi->IsRunning()) {
    m_vbi->Tune(channel);
  } else {
    m_vbi->Start(channel);
  }
}

void CAvCaptureControl::StartMonitorSound() {
  // A tuner's sound is heard while its picture is shown.
  if (!m_tuner || !m_source || !m_source->HasAudio()) return;
  auto stream = std::make_shared<CPulsePlaybackStream>();
  const std::size_t frameBytes = kCaptureAudioChannels * sizeof(std::int16_t);
  // The size passed is a fifth of a second in bytes: at 48000 frames a second in 16-bit stereo it
  // would be 9600 frames of 4 bytes, or 38400.
  if (!stream->Open(kCaptureAudioRate, kCaptureAudioChannels, 16, kCaptureAudioRate / 5 * frameBytes, 0, nullptr)) {
    return;  // no sound server: the picture alone
  }
  stream->Cork(false);
  {
    // OnAudio writes to the stream from here on, so it is published only after it has been opened
    // and uncorked.
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    m_shared->monitor = stream;
  }
  ApplyMonitorVolume();
  // Changes of the stream from outside (another mixer, pactl) come back as
  // notices to the owner window, on the UI thread.
  const std::uint32_t index = stream->GetServerIndex();
  // The listener belongs to the process-wide connection. A weak pointer keeps it from holding
  // Shared alive, and the index filters out changes to other programs' streams.
  std::weak_ptr<Shared> shared = m_shared;
  m_monitorListener = CPulseConnection::Instance().AddListener([shared, index](int facility, int type, std::uint32_t at) {
    if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT || type != PA_SUBSCRIPTION_EVENT_CHANGE || at != index) return;
    if (const std::shared_ptr<Shared> s = shared.lock()) s->Post(kAvMonitorChangedEvent, 0, {});
  });
}

std::uint32_t CAvCaptureControl::MonitorServerIndex() {
  // The stream is asked outside the control's lock: the sound server's
  // thread holds the stream's lock when its notices post under ours.
  std::shared_ptr<CPulsePlaybackStream> stream;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    stream = m_shared->monitor;
  }
  return stream ? stream->GetServerIndex() : PA_INVALID_INDEX;
}

// Tells the owner which ids OnMonitorChanged will send with MM_MIXM_CONTROL_CHANGE, so it can tell
// a volume notice from a mute notice.
HRESULT CAvCaptureControl::GetMixerInfo(std::vector<std::uint8_t>* record) {
  if (record == nullptr) return E_POINTER;
  if (!m_open || !m_tuner) return E_NOTIMPL;
  record->assign(kAvMixerInfoBytes, 0);
  PutAvU32(record->data() + kAvMixerVolumeIdOffset, kAvMixerVolumeId);
  PutAvU32(record->data() + kAvMixerMuteIdOffset, kAvMixerMuteId);
  return S_OK;
}

// Brings properties 91 and 92 in line with the stream's volume after a change on the server, and
// notifies the owner only when a property really changes.
void CAvCaptureControl::OnMonitorChanged() {
  std::shared_ptr<CPulsePlaybackStream> stream;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    stream = m_shared->monitor;
  }
  double decibels = 0;
  if (!stream || !stream->GetVolumeDb(&decibels)) return;
  // -200 dB is what ApplyMonitorVolume sets for mute or level 0, so it has to count as silence
  // here as well.
  const bool silent = !std::isfinite(decibels) || decibels <= -200.0;
  const bool muted = m_values[91] != 0;
  // Silence with the slider above 0 can only mean a mute from outside. Level 92 is left as it is,
  // so unmuting brings the old volume back.
  if (silent && !muted && m_values[92] > 0) {
    m_values[91] = 1;
    if (m_owner != nullptr) ::PostMessage(m_owner, MM_MIXM_CONTROL_CHANGE, 0, kAvMixerMuteId);
    return;
  }
  if (silent) return;
  if (muted) {
    m_values[91] = 0;
    if (m_owner != nullptr) ::PostMessage(m_owner, MM_MIXM_CONTROL_CHANGE, 0, kAvMixerMuteId);
  }
  // The slider's level is the sound's amplitude (see ApplyMonitorVolume).
  const int level = std::clamp(static_cast<int>(std::lround(std::pow(10.0, decibels / 20.0) * 255.0)), 0, 255);
  // -12 dB is an amplitude of 0.251, which gives level 64; anything above 0 dB is clamped to 255.
  // The comparison also swallows the notice caused by the control's own volume change.
  if (level != m_values[92]) {
    m_values[92] = level;
    if (m_owner != nullptr) ::PostMessage(m_owner, MM_MIXM_CONTROL_CHANGE, 0, kAvMixerVolumeId);
  }
}

void CAvCaptureControl::StopMonitorSound() {
  // The listener goes first, so that closing the stream raises no further notice. The stream is
  // then taken out of Shared under the lock and closed outside it.
  if (m_monitorListener != 0) {
    CPulseConnection::Instance().RemoveListener(m_monitorListener);
    m_monitorListener = 0;
  }
  std::shared_ptr<CPulsePlaybackStream> stream;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    stream.swap(m_shared->monitor);
  }
  if (stream) stream->Close();
}

void CAvCaptureControl::ApplyMonitorVolume() {
  std::shared_ptr<CPulsePlaybackStream> stream;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    stream = m_shared->monitor;
  }
  if (!stream) return;
  // Looked up with find so that a missing entry is not created; the defaults are unmuted and 255.
  const auto muted = m_values.find(91);
  const auto volume = m_values.find(92);
  const int level = volume != m_values.end() ? volume->second : 255;
  // 0..255 is the amplitude from silence to the device's own level (255
  // plays the samples as they come). The server's volume scale is cubic,
  // so the level is handed over in decibels, not as a server volume.
  // Muted or 0 is silence. The server's own mute switch follows property 91
  // (a mute set from outside is lifted by unmuting here).
  stream->SetMuted(muted != m_values.end() && muted->second != 0);
  if ((muted != m_values.end() && muted->second != 0) || level <= 0) {
    stream->SetVolumeDb(-200.0);
    return;
  }
  // Level 255 gives 0 dB and 64 gives about -12 dB. Levels of 0 and below have returned above,
  // which keeps log10 away from zero.
  stream->SetVolumeDb(20.0 * std::log10(static_cast<double>(std::min(level, 255)) / 255.0));
}

// Ends a running recording too, and returns only when its file is finished. The source stops first
// so that no input follows.
HRESULT CAvCaptureControl::StopPreview() {
  if (!m_open) return E_UNEXPECTED;
  StopSource();
  FinishRecorder();
  return S_OK;
}

HRESULT CAvCaptureControl::GetVideoInputType(int index, int* type) {
  if (type == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(m_inputs.size())) return E_INVALIDARG;
  *type = m_inputs[static_cast<std::size_t>(index)];
  return S_OK;
}

HRESULT CAvCaptureControl::GetAudioInputName(int index, std::string* name) {
  if (name == nullptr) return E_POINTER;
  int count = 0;
  GetValue(88, &count);
  if (index < 0 || index >= count) return E_INVALIDARG;
  // The device's own line comes first when it has one; otherwise index 0 already means the
  // separate sound device.
  if (m_source && m_source->HasAudio() && index == 0) {
    *name = m_video ? m_video->Name() : std::string();
  } else {
    *name = m_audio ? m_audio->Name() : std::string();
  }
  return S_OK;
}

HRESULT CAvCaptureControl::GetAudioInputType(int index, int* type) {
  if (type == nullptr) return E_POINTER;
  int count = 0;
  GetValue(88, &count);
  if (index < 0 || index >= count) return E_INVALIDARG;
  *type = kAvAudioInputLine;
  return S_OK;
}

HRESULT CAvCaptureControl::SetVideoPosition(int left, int top, int width, int height) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  if (m_presenter) m_presenter->SetOutputRect(RECT{left, top, left + width, top + height});
  m_values[11] = 1;
  return S_OK;
}

HRESULT CAvCaptureControl::Advise(const std::shared_ptr<IAvControlEvents>& sink, DWORD* cookie) {
  if (!sink || cookie == nullptr) return E_POINTER;
  *cookie = m_nextCookie++;
  m_sinks.emplace_back(*cookie, sink);
  return S_OK;
}

HRESULT CAvCaptureControl::Unadvise(DWORD cookie) {
  const auto before = m_sinks.size();
  std::erase_if(m_sinks, [cookie](const auto& entry) { return entry.first == cookie; });
  return m_sinks.size() == before ? E_INVALIDARG : S_OK;
}

// Works from the last frame received, which stays available after StopPreview until Close. The
// copied pointer keeps that frame alive, so the conversion runs outside the lock.
HRESULT CAvCaptureControl::GrabStill(std::vector<std::uint8_t>* dib) {
  if (dib == nullptr) return E_POINTER;
  std::shared_ptr<const CaptureVideoFrame> frame;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    frame = m_shared->latest;
  }
  if (!frame || frame->width <= 0 || frame->height <= 0) return E_FAIL;
  CImageBuffer yuy2(frame->width, frame->height, 16);
  CImageBuffer rgb(frame->width, frame->height, 24);
  if (yuy2.GetBits() == nullptr || rgb.GetBits() == nullptr) return E_OUTOFMEMORY;
  // Copied row by row because the image's pitch may be wider than the frame's packed rows of 2
  // bytes per pixel.
  const std::size_t inRow = static_cast<std::size_t>(frame->width) * 2;
  for (int y = 0; y < frame->height; ++y) {
    std::memcpy(yuy2.GetBits() + static_cast<std::size_t>(yuy2.GetPitch()) * static_cast<std::size_t>(y),
                frame->yuyv.data() + inRow * static_cast<std::size_t>(y), inRow);
  }
  if (!ConvertYuy2ToRgb(yuy2, rgb)) return E_FAIL;
  // DIB rows are padded to a multiple of 4 bytes: 322 pixels take 966 bytes and become 968.
  const std::size_t rowBytes = (static_cast<std::size_t>(frame->width) * 3 + 3) & ~std::size_t{3};
  const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(frame->height);
  dib->assign(40 + imageBytes, 0);
  std::uint8_t* h = dib->data();
  // A BITMAPINFOHEADER written by offset: size, width, height, one plane, 24 bits per pixel and
  // image size. The fields left at 0 include the compression, meaning plain RGB, and the positive
  // height declares bottom-up rows.
  PutAvU32(h, 40);
  PutAvU32(h + 4, static_cast<std::uint32_t>(frame->width));
  PutAvU32(h + 8, static_cast<std::uint32_t>(frame->height));
  h[12] = 1;
  h[14] = 24;
  PutAvU32(h + 20, static_cast<std::uint32_t>(imageBytes));
  // Bottom-up rows.
  for (int y = 0; y < frame->height; ++y) {
    // In a picture of 240 rows the top row, y = 0, lands in row 239. The padding keeps the zeros
    // from assign.
    std::memcpy(h + 40 + rowBytes * static_cast<std::size_t>(frame->height - 1 - y),
                rgb.GetBits() + static_cast<std::size_t>(rgb.GetPitch()) * static_cast<std::size_t>(y),
                static_cast<std::size_t>(frame->width) * 3);
  }
  return S_OK;
}

HRESULT CAvCaptureControl::StartRecord(const std::string& path, const CaptureProfileData& profile) {
  if (!m_open || !m_running) return E_FAIL;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    if (m_shared->recorder) return E_UNEXPECTED;
  }
  // Shared will own the recorder, and the recorder owns the progress callback. A strong pointer in
  // that callback would close a circle and neither would be freed.
  std::weak_ptr<Shared> shared = m_shared;
  std::unique_ptr<CAvRecorder> recorder;
  // The server's source is recorded unless property 355 chose the
  // device's own sound line (0).
  const bool deviceLineChosen = m_source->HasAudio() && m_values.at(355) == 0;
  // With both lines present property 355 decides: 1 records the server's source, 0 the device's
  // line. If the device has no sound, the server's source is recorded whatever 355 says.
  const bool serverSound = m_serverSound != nullptr && !deviceLineChosen;
  const HRESULT made = CAvRecorder::Create(
      path, profile, m_format, serverSound || m_source->HasAudio(),
      [shared](const AvRecordProgress& progress) {
        const std::shared_ptr<Shared> s = shared.lock();
        if (!s) return;
        std::vector<std::uint8_t> record(kAvProgressRecordBytes, 0);
        PutAvU32(record.data() + 12, static_cast<std::uint32_t>(progress.elapsedMs));
        PutAvU32(record.data() + 44, static_cast<std::uint32_t>(progress.framesWritten));
        PutAvU32(record.data() + 52, static_cast<std::uint32_t>(progress.rate100));
        s->Post(kAvEventProgress, 0, std::move(record));
      },
      &recorder);
  if (FAILED(made)) return made;
  // Set before the recorder takes input, so that no sound of the other line
  // reaches it first.
  m_shared->serverSound = serverSound;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    m_shared->recorder = std::move(recorder);
  }
  // Stays false until FinishRecorder stores what Join reports.
  m_lastRecordOk = false;
  if (serverSound) {
    std::weak_ptr<Shared> weak = m_shared;
    // Started after the recorder is in place, since PushSound drops samples without one. The
    // samples bypass OnAudio, which keeps sound from the recorder while serverSound is set.
    const HRESULT started = m_serverSound->Start([weak](const std::int16_t* samples, std::size_t frames) {
      if (const std::shared_ptr<Shared> s = weak.lock()) s->PushSound(samples, frames);
    });
    if (FAILED(started)) {
      // Closes the recorder again, so that a failed start does not block the next StartRecord.
      FinishRecorder();
      return started;
    }
  }
  return S_OK;
}

// S_FALSE means there was no recording and S_OK that it is already finished. kAvStopDraining
// leaves the recorder in Shared, and StartRecord is refused until GetRecordPercent, StopPreview or
// Close has finished it.
HRESULT CAvCaptureControl::StopRecord() {
  std::shared_ptr<CAvRecorder> recorder;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    recorder = m_shared->recorder;
  }
  if (!recorder) return S_FALSE;
  // A recording the device already ended (removed) is complete; any other
  // still has its queue and the file's end to write.
  if (recorder->Finished()) {
    FinishRecorder();
    return S_OK;
  }
  recorder->EndInput();
  return kAvStopDraining;
}

HRESULT CAvCaptureControl::GetRecordPercent(int* percent) {
  if (percent == nullptr) return E_POINTER;
  std::shared_ptr<CAvRecorder> recorder;
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    recorder = m_shared->recorder;
  }
  if (!recorder) {
    *percent = 100;
    return S_OK;
  }
  *percent = recorder->DrainPercent();
  // Polling does the finishing: the call that sees 100 joins the recorder and releases it. Later
  // calls find none and answer 100 again.
  if (*percent == 100) FinishRecorder();
  return S_OK;
}

// A view of static data, so it stays valid; a position in it is a value for property 59.
std::span<const AvVideoStandard> AvVideoStandards() { return kAvStandardTable; }

int CAvCaptureControl::FramesPresented() const { return m_presenter ? m_presenter->PresentedCount() : 0; }

std::unique_ptr<IAvControl> CreateAvCaptureControl() { return std::make_unique<CAvCaptureControl>(); }
