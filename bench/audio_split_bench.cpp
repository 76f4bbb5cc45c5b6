// The audio CD copy job's planning and part files against the tools, on
// the same input in the same run:
// - 25 WAV tracks (100 minutes) planned on 80-minute audio CDs and written
//   to a folder target (the cut track's pieces written, every file moved),
//   against `sox` trimming the same pieces;
// - a 100-minute 192 kbit/s MP3 split on 50 MB discs and written to a
//   folder, against `ffmpeg -c copy -ss -t` cutting the same pieces.
// Prints "ours / theirs".
//
// audio_split_bench [folder]: the folder (default $TMPDIR) holds the inputs
// and outputs, removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/cdaudio/cd_copy_job.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Seconds;
using corvala::bench::Shell;

// Single quotes keep spaces and shell signs in a path literal for Shell(); a path given here must
// not hold a single quote itself.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The label width of 44 is wider than the labels of both rounds, so their figures line up in one
// column.
void Report(const char* what, double ours, bool oursOk, double theirs, bool theirsOk) {
  corvala::bench::ReportPair(what, 44, ours, oursOk, theirs, theirsOk);
}

// Appends the lowest byte first, as RIFF fields need on any host: 44100 (0xAC44) becomes 44 AC 00
// 00.
void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A CD-format WAV file of `seconds` holding a changing pattern.
bool WriteWav(const fs::path& path, std::uint32_t seconds, int seed) {
  // One second is 44100 samples of 2 channels of 2 bytes, 176400 bytes; a track of 240 s holds
  // 42336000. The 32-bit size limits `seconds` to about 24000.
  const std::uint32_t size = seconds * 176400u;
  std::string head = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of the fmt chunk and 8
  // of the data chunk's header make the 36.
  PutLe32(head, size + 36);
  head += "WAVEfmt ";
  PutLe32(head, 16);
  // Format 1 (PCM) and 2 channels as 16-bit fields. The explicit length of 4 is needed because the
  // text holds zero bytes, at which a plain literal would end.
  head += std::string("\x01\x00\x02\x00", 4);
  PutLe32(head, 44100);
  PutLe32(head, 176400);
  // 4 bytes per sample frame and 16 bits per sample, again with the length given because of the
  // zero bytes.
  head += std::string("\x04\x00\x10\x00", 4);
  head += "data";
  PutLe32(head, size);
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block(176400, '\0');
  // The seed shifts where the pattern begins, so the tracks differ from each other; the same
  // one-second block is then written once per second.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) & 0xFF);
  for (std::uint32_t s = 0; s < seconds; ++s) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return static_cast<bool>(out);
}

CComPtr<CCDCopyJob> MakeJob(const fs::path& source, const fs::path& target, AUDIOCD_COPYOPTION output) {
  CComPtr<CCDCopyJob> job = CCDCopyJob::Make();
  job->SetSourcePath(CComBSTR(source.string()));
  job->SetTargetPath(CComBSTR(target.string()));
  job->SetVolumeName(CComBSTR("Vol"));
  job->SetOption(output, 1);
  return job;
}

// The durations of the pieces the job plans for its one cut track.
std::vector<double> PlannedPieces(CCDCopyJob& job) {
  // The job must have been parsed before. Only durations are copied out, in track order, so the
  // result does not depend on the job's array afterwards.
  std::vector<double> pieces;
  AudioTrackInfo* tracks = nullptr;
  int count = 0;
  job.GetAudioTracksInfo(&tracks, &count);
  for (int i = 0; i < count; ++i) {
    if (tracks[i].bNewFile) pieces.push_back(tracks[i].dDuration);
  }
  return pieces;
}

bool WavRound(const fs::path& work) {
  const fs::path source = work / "wav";
  fs::create_directories(source);
  // 25 tracks of 240 s make 6000 s, more than the 4800 s of one disc, so the plan needs a second
  // one.
  for (int i = 1; i <= 25; ++i) {
    if (!WriteWav(source / ("Vol_" + std::to_string(i) + ".wav"), 240, i)) return false;
  }
  // The plan, to give sox the same pieces.
  CComPtr<CCDCopyJob> planner = MakeJob(source, work / "unused", OPTION_AUDIOCD);
  // The planner is only parsed and never started; the timed job below gets the same split time, so
  // that both sides cut alike.
  planner->SetSplitTime(80 * 60);
  if (planner->Parse() != S_OK) return false;
  const std::vector<double> pieces = PlannedPieces(*planner);
  SplittedAudioTrackInfo* splits = nullptr;
  int splitCount = 0;
  planner->GetSplittedAudioTracksInfo(&splits, &splitCount);
  // sox trims a single input file, so the round is comparable only when exactly one track was cut.
  if (splitCount != 1 || pieces.empty()) return false;
  const fs::path cut = splits[0].cSplittedTrack.szFileName;
  const fs::path theirsFolder = work / "sox";
  fs::create_directories(theirsFolder);
  bool theirsOk = false;
  const double theirs = Seconds(
      [&] {
        double at = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          const std::string out = Quoted(theirsFolder / ("piece" + std::to_string(k) + ".wav"));
          // The last piece gets no length and runs to the end of the file, so rounding in the
          // printed durations cannot drop its tail.
          const std::string length = k + 1 < pieces.size() ? " " + std::to_string(pieces[k]) : "";
          if (!Shell("sox " + Quoted(cut) + " " + out + " trim " + std::to_string(at) + length)) return false;
          at += pieces[k];
        }
        return true;
      },
      &theirsOk);
  // A fresh job, not the parsed planner, so the measured time covers everything Start() does from
  // the beginning.
  CComPtr<CCDCopyJob> job = MakeJob(source, work / "out", OPTION_AUDIOCD);
  job->SetSplitTime(80 * 60);
  bool oursOk = false;
  // The last track in the target folder shows that the job wrote beyond the first disc's tracks.
  const double ours = Seconds([&] { return job->Start() == S_OK && fs::exists(work / "out" / "Vol" / "Vol_25.wav"); }, &oursOk);
  Report("100 min of WAV on 80-min CDs to a folder", ours, oursOk, theirs, theirsOk);
  return oursOk && theirsOk;
}

bool Mp3Round(const fs::path& work) {
  const fs::path source = work / "mp3";
  fs::create_directories(source);
  // Kept outside the source folder, so that the job finds only the long file there.
  const fs::path five = work / "five.mp3";
  const fs::path whole = source / "Vol_1.mp3";
  // Only 300 s are encoded; `-stream_loop 19` plays them 19 more times without encoding, 20 x 300
  // s = 6000 s.
  if (!Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=330:sample_rate=44100 -ac 2 -t 300 -c:a libmp3lame -b:a "
             "192k " + Quoted(five)) ||
      !Shell("ffmpeg -v error -y -stream_loop 19 -i " + Quoted(five) + " -c copy " + Quoted(whole))) {
    return false;
  }
  // Shared by the planner and the timed job, so that the pieces given to ffmpeg are those the job
  // cuts. At 192000 bit/s the 6000 s take about 144 MB, several discs of 50 MB.
  const auto configure = [](CCDCopyJob& job) {
    job.SetBitrate(192000);
    job.SetSplitSize(50ll * 1000 * 1000);
  };
  CComPtr<CCDCopyJob> planner = MakeJob(source, work / "unused", OPTION_MP3);
  configure(*planner);
  if (planner->Parse() != S_OK) return false;
  const std::vector<double> pieces = PlannedPieces(*planner);
  // Fewer than two pieces means that the track was not cut and there is nothing to compare.
  if (pieces.size() < 2) return false;
  const fs::path theirsFolder = work / "ffmpeg";
  fs::create_directories(theirsFolder);
  bool theirsOk = false;
  const double theirs = Seconds(
      [&] {
        double at = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          const std::string length = k + 1 < pieces.size() ? " -t " + std::to_string(pieces[k]) : "";
          // `-ss` and `-t` stand before `-i` and so apply to the input: ffmpeg seeks to the piece
          // instead of reading everything before it.
          if (!Shell("ffmpeg -v error -y -ss " + std::to_string(at) + length + " -i " + Quoted(whole) + " -c copy " +
                     Quoted(theirsFolder / ("piece" + std::to_string(k) + ".mp3")))) {
            return false;
          }
          at += pieces[k];
        }
        return true;
      },
      &theirsOk);
  CComPtr<CCDCopyJob> job = MakeJob(source, work / "out-mp3", OPTION_MP3);
  configure(*job);
  bool oursOk = false;
  const double ours = Seconds([&] { return job->Start() == S_OK && fs::exists(work / "out-mp3" / "Vol"); }, &oursOk);
  Report("100 min of 192 kbit/s MP3 on 50 MB discs", ours, oursOk, theirs, theirsOk);
  return oursOk && theirsOk;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp ? tmp : "/tmp");
  // The process id keeps runs at the same time apart, and the removal at the end touches this
  // subfolder only, not the folder the caller named.
  const fs::path work = base / ("audio-split-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const bool wav = WavRound(work);
  // Both results are stored before they are combined, so the MP3 round runs even when the WAV
  // round failed. The exit code tells whether both sides worked, not which was faster.
  const bool mp3 = Mp3Round(work);
  fs::remove_all(work);
  return wav && mp3 ? 0 : 1;
}
