/*
 * Renders a timeline into one or more movie files on a background thread. Start opens the timeline
 * and the first recorder on the caller's thread; RenderThread then pulls frames and feeds the
 * recorder through PutVideo, PutSound and KeepSoundUp, changes files in StartNextPart and closes
 * the last one in FinishPart. Once the thread runs it works on the recorder and the picture and
 * sound counters without a lock, and only m_stop and m_finished are atomic, so chapters, header
 * path and end notice have to be set before Start.
 */
#include "storyboard/render/movie_render_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "idl/messages.h"
#include "imaging/model/image_buffer.h"
#include "platform/com/activation.h"
#include "platform/com/com_runtime.h"
#include "platform/win/module_path.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"
#include "playback/engine/timeline_element.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/avi_finish.h"
#include "storyboard/render/output_presets.h"

// m_partFile is built from the member m_outputPath because the parameter has been moved from by
// then; this rests on m_outputPath being declared first.
CMovieRenderSession::CMovieRenderSession(HWND owner, CTimelineElement* timeline, std::string outputPath,
                                         IRenderProgress* progress, const COutputPreset* preset)
    : m_owner(owner),
      m_timeline(timeline),
      m_outputPath(std::move(outputPath)),
      m_progress(progress),
      m_preset(preset ? *preset : COutputPreset{}),
      m_partFile(m_outputPath),
      m_headerPath(PathJoin(GetProgramFolder(), "header.bin")) {}

// The join is needed because the thread uses this object's members up to its end; it waits for the
// frame in hand and for FinishPart.
CMovieRenderSession::~CMovieRenderSession() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void CMovieRenderSession::SetChapters(CStoryProject* project) {
  if (!project) return;
  std::vector<SStoryChapter> chapters(kMaxChapters);
  int count = 0;
  if (project->GetChapterTimes(chapters.data(), &count, kMaxChapters) < 1 || count < 1) return;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < std::min(count, kMaxChapters); ++i) starts.push_back(chapters[static_cast<std::size_t>(i)].start);
  SetChapterStarts(std::move(starts));
}

void CMovieRenderSession::SetChapterStarts(std::vector<std::uint64_t> starts) {
  if (starts.size() > static_cast<std::size_t>(kMaxChapters)) starts.resize(kMaxChapters);
  m_chapters = std::move(starts);
  // An empty list still means one part. The first start is not a cut: part 0 runs until
  // m_chapters[1].
  m_partCount = std::max<int>(1, static_cast<int>(m_chapters.size()));
}

// Index 1 passes 257, hex 101; the offset of 256 keeps three hex digits up to the last index, 98
// (354, hex 162).
std::string CMovieRenderSession::PartFileName(int index) const {
  if (index <= 0) return m_outputPath;
  std::string name;
  GetTempFileName(std::string(PathFolder(m_outputPath)), "Bur", static_cast<UINT>(256 + index), name);
  return std::filesystem::path(name).replace_extension(".mpg").string();
}

// The old recorder is released first because the raw pointer is overwritten. The counters restart
// at 0 with the new file, since KeepSoundUp weighs pictures against sound of the same part.
HRESULT CMovieRenderSession::CreateRecorder(const std::string& path) {
  m_recorder.Release();
  HRESULT hr = CobindCoCreateInstance(CLSID_ryxLodwyn, nullptr, CLSCTX_ALL, IID_IryxLodwyn2,
                                      reinterpret_cast<void**>(&m_recorder.p));
  if (FAILED(hr)) return hr;
  hr = m_recorder->InitParameters(0, static_cast<int>(m_preset.width), static_cast<int>(m_preset.height), 32,
                                  m_preset.audioRate, m_preset.bits, m_preset.streamChannels);
  if (FAILED(hr)) return hr;
  m_recorder->SetSyncMode(1);
  hr = m_recorder->SetDiscFormat(m_preset.formatId, m_preset.tvSystem == 1 ? 1 : 0, 0);
  if (FAILED(hr)) return hr;
  const std::u16string target = Utf8ToUtf16(path);
  hr = m_recorder->SetTarget(target.c_str());
  if (FAILED(hr)) return hr;
  hr = m_recorder->Start();
  if (FAILED(hr)) return hr;
  m_partFile = path;
  m_picturesPut = m_soundBytesPut = m_silenceOwed = 0;
  return S_OK;
}

// Only the destructor joins the thread, so once it has been started a further Start answers 0,
// even after the render has ended.
int CMovieRenderSession::Start() {
  if (!m_timeline || m_thread.joinable() || m_preset.width == 0 || m_preset.height == 0) return 0;
  m_timeline->Open(0, &m_preset, 0, 0, nullptr, nullptr);
  if (FAILED(CreateRecorder(m_outputPath))) {
    m_recorder.Release();
    return 0;
  }
  if (m_timeline->Start(0, 0, 1, 1) <= 0) {
    m_recorder->Stop();
    m_recorder.Release();
    return 0;
  }
  m_timeline->Seek(0);
  m_thread = std::thread([this] { RenderThread(); });
  return 1;
}

// The cast only satisfies the parameter type; what is passed is the raw pixel block. Only S_FALSE
// leads to another try, and m_stop cuts the tries short.
bool CMovieRenderSession::PutVideo(const BYTE* bits, int bytes) {
  for (int tries = 0; tries < kRepeatLimit; ++tries) {
    const HRESULT hr = m_recorder->PutVideoData(reinterpret_cast<IUnknown*>(const_cast<BYTE*>(bits)), bytes);
    if (hr == S_OK) return true;
    if (hr != S_FALSE || m_stop) return false;
  }
  return false;
}

bool CMovieRenderSession::PutAudio(const BYTE* bytes, int count) {
  for (int tries = 0; tries < kRepeatLimit; ++tries) {
    const HRESULT hr = m_recorder->PutAudioData(reinterpret_cast<IUnknown*>(const_cast<BYTE*>(bytes)), count);
    if (hr == S_OK) return true;
    if (hr != S_FALSE || m_stop) return false;
  }
  return false;
}

// With 5000 bytes of silence owed, a piece of 8192 loses its first 5000 and 3192 are put; with
// 10000 owed the whole piece is dropped and 1808 stay owed.
bool CMovieRenderSession::PutSound(const BYTE* bytes, int count) {
  const int skipped = static_cast<int>(std::min<long long>(m_silenceOwed, count));
  m_silenceOwed -= skipped;
  if (count - skipped <= 0) return true;
  if (!PutAudio(bytes + skipped, count - skipped)) return false;
  m_soundBytesPut += count - skipped;
  return true;
}

// Example at 25 pictures a second and 48000 Hz, 16-bit stereo (blocks of 4 bytes), with no sound
// so far: 26 pictures make 49920 samples or 199680 bytes due, 192000 may be late, so 7680 bytes of
// silence are put and owed.
bool CMovieRenderSession::KeepSoundUp() {
  const long long block = std::max(1, m_preset.streamChannels * m_preset.bits / 8);
  if (m_preset.frameRate <= 0 || m_preset.audioRate <= 0) return true;
  const auto due = static_cast<long long>(std::llround(static_cast<double>(m_picturesPut) / m_preset.frameRate *
                                                       m_preset.audioRate)) * block;
  const long long allowed = static_cast<long long>(m_preset.audioRate) * kMaxSoundLagMs / 1000 * block;
  long long missing = due - m_soundBytesPut - allowed;
  if (missing <= 0) return true;
  // Rounded up to whole sample blocks, so that silence does not end in the middle of a sample.
  missing = (missing + block - 1) / block * block;
  static const std::vector<BYTE> silence(kAudioBufferBytes, 0);
  const long long chunk = kAudioBufferBytes / block * block;
  for (long long left = missing; left > 0;) {
    const auto count = static_cast<int>(std::min(left, chunk));
    if (!PutAudio(silence.data(), count)) return false;
    left -= count;
  }
  m_soundBytesPut += missing;
  m_silenceOwed += missing;
  return true;
}

// Also runs after a failed or stopped render, to close the recorder. The recorder is released
// before the AVI finish works on its file, and a second call without a new recorder answers false.
bool CMovieRenderSession::FinishPart() {
  if (!m_recorder) return false;
  // Sync mode: Stop returns once the part's file is complete.
  const bool stopped = SUCCEEDED(m_recorder->Stop());
  m_recorder.Release();
  if (!stopped) return false;
  if (m_preset.formatId == kPresetFormatAvi) return FinishAviFile(m_partFile, m_headerPath) == 1;
  return true;
}

bool CMovieRenderSession::StartNextPart() {
  ++m_partIndex;
  if (m_partIndex >= m_partCount) return true;
  const std::string next = PartFileName(m_partIndex);
  if (!FinishPart()) return false;
  return SUCCEEDED(CreateRecorder(next));
}

void CMovieRenderSession::RenderThread() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_timeline->Seek(0);
  CImageBuffer frame(static_cast<int>(m_preset.width), static_cast<int>(m_preset.height), 32);
  std::vector<BYTE> flip;
  std::vector<BYTE> audio(kAudioBufferBytes);
  const auto total = static_cast<unsigned>(std::max(0, m_timeline->GetDuration()));
  // For a movie of 60000 ms this is 600, so cancel is asked about from 600 to 59400 ms.
  const unsigned onePercent = total / 100;
  unsigned position = 0;
  bool failed = false;
  bool cancelled = false;
  int emptyInRow = 0;
  while (!m_stop) {
    int produced = 0, audioBytes = 0, reserved = 0, timeMs = 0, unchanged = 0, interval = 0;
    // The timeline moves on to the next clip, transition or piece of music
    // only in Update: each frame is Update, then RenderFrame.
    m_timeline->Update();
    const int rendered = m_timeline->RenderFrame(&frame, &produced, audio.data(), kAudioBufferBytes, &audioBytes,
                                                 &reserved, &timeMs, &unchanged, &interval);
    // A negative answer at or past the total length is the normal end; before it, the render has
    // failed.
    if (rendered < 0) {
      failed = position < total;
      break;
    }
    // A call may give neither picture nor sound: a clip of a higher frame
    // rate passes over a picture of its own (a 29.97 fps clip in a 25 fps
    // movie, one in six), and its sound waits for the next frame. The next
    // call gives the frame; a timeline that gives nothing again and again
    // has ended or is stuck.
    if (!produced && audioBytes <= 0) {
      if (++emptyInRow < kMaxEmptyRenders) continue;
      failed = position < total;
      break;
    }
    emptyInRow = 0;
    position = static_cast<unsigned>(std::max(0, timeMs));
    if (produced) {
      BYTE* bits = frame.GetBits();
      const auto rowBytes = static_cast<std::size_t>(m_preset.width) * 4;
      const auto rows = static_cast<std::size_t>(m_preset.height);
      const auto size = static_cast<int>(rowBytes * rows);
      if (!bits) {
        failed = true;
        break;
      }
      if (m_preset.formatId == kPresetFormatAvi) {
        // The AVI encoder takes its frames bottom-up.
        flip.resize(rowBytes * rows);
        for (std::size_t y = 0; y < rows; ++y) std::memcpy(&flip[(rows - 1 - y) * rowBytes], bits + y * rowBytes, rowBytes);
        bits = flip.data();
      }
      if (!PutVideo(bits, size)) {
        failed = true;
        break;
      }
      ++m_picturesPut;
    }
    if (audioBytes > 0 && !PutSound(audio.data(), std::min(audioBytes, kAudioBufferBytes))) {
      failed = true;
      break;
    }
    if (!KeepSoundUp()) {
      failed = true;
      break;
    }
    if (m_progress && !m_progress->SetPos(position, total)) {
      // Cancel is only asked about away from both ends of the movie.
      if (onePercent <= position && position <= total - onePercent && m_progress->ConfirmStop()) {
        cancelled = true;
        break;
      }
    }
    // Chapter starts divided by 10000 give milliseconds: 600000000 becomes 60000. In the last part
    // the boundary is the total, which makes the condition below impossible.
    const unsigned boundary = m_partIndex < m_partCount - 1
                                  ? static_cast<unsigned>(m_chapters[static_cast<std::size_t>(m_partIndex + 1)] / 10000)
                                  : total;
    if (boundary < position && position < total && !StartNextPart()) {
      failed = true;
      break;
    }
    if (position >= total) break;
  }
  int result = 0;
  const bool complete = !failed && !cancelled && !m_stop && position >= total;
  // Kept apart from the test below so that the file is closed whatever the outcome.
  const bool finished = FinishPart();
  if (complete && finished) {
    result = 1;
  } else if (cancelled || m_stop) {
    result = 2;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  // Set before the notice, so its receiver already sees Finished() as true. The notice runs on
  // this thread and must not destroy the session, whose destructor would then join the thread from
  // itself; a posted message does not wait for the owner.
  m_finished = true;
  if (m_notice) {
    m_notice(m_partCount, result);
  } else if (m_owner) {
    PostMessage(m_owner, WM_PLAYER_NOTIFY, static_cast<WPARAM>(m_partCount), static_cast<LPARAM>(result));
  }
}
