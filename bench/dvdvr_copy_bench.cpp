// A DVD-VR copy: a 2 GB source folder (20 recordings of 100 MiB, one of
// them dropped) copied by the DVD-VR engine to a libburn stdio: DVD-RAM —
// the manager rebuilt for the selection, the UDF 2.00 volume written and
// the kept VOBs copied — against genisoimage -udf building an image of the
// same kept files, in the same run. Prints ours / theirs (wall time). Also
// reports the edit and serialize of the manager of a copy.
//
//   dvdvr_copy_bench [MiB per recording, 100 by default]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "bench/bench_support.h"
#include "components/burnengine/tallyra.h"
#include "libs/copyengine/dvdvr/engine/dvdvr_copy_engine.h"
#include "libs/copyengine/dvdvr/tests/vr_fixture.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "platform/com/activation.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;

namespace {

// One of these is dropped before the copy, so both sides write kRecordings - 1 recordings: 19 of
// 100 MiB by default.
constexpr int kRecordings = 20;

// Describes a disc where each recording is one program with one cell, and that cell refers to a
// VOB of its own. Sizes are in sectors of 2048 bytes.
vrfx::Volume SourceVolume(std::uint32_t sectorsPerVob) {
  vrfx::Volume v;
  v.stillTable = false;
  for (int i = 0; i < kRecordings; ++i) {
    vrfx::Vob vob;
    // Cuts the VOB into units of at most 1000 sectors: 51,200 sectors give 51 units of 1000 and
    // one of 200. Taking the smaller of left and 1000 also keeps the unsigned counter from
    // wrapping below zero.
    for (std::uint32_t left = sectorsPerVob; left > 0; left -= std::min<std::uint32_t>(left, 1000))
      vob.vobus.push_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 1000)));
    vob.timeEntries = 10;
    v.vobs.push_back(vob);
    vrfx::Program program;
    program.text = "Recording";
    vrfx::Cell cell;
    // VOB numbers start at 1, so recording i refers to the VOB pushed at index i.
    cell.number = static_cast<std::uint16_t>(i + 1);
    cell.end = 90000 * 600;
    cell.entries = {{0, 0, ""}};
    program.cells = {cell};
    v.programs.push_back(program);
  }
  return v;
}

// Fills the file by repeating one 8 MiB block and cutting the last write to the bytes that remain.
// A failed open or write leaves the stream in a failed state, so the check after the loop covers
// the whole run of writes.
bool WritePattern(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(8 << 20);
  // The low byte of i * 131 repeats every 256 bytes; adding i / 4096 shifts it by one from each
  // 4096-byte page to the next, so neighbouring pages differ.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4096);
  for (std::uint64_t written = 0; written < bytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - written)));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  // A missing reference tool counts as a skip, not a failure, and is found before anything is
  // written to disk.
  if (!corvala::bench::HaveTool("genisoimage")) {
    std::printf("genisoimage is not installed: nothing to compare with\n");
    return 0;
  }
  if (EnsureInprocServerRegistered(CORVALA_RYXDISC_SERVER, CLSID_DiscControl) < 0 ||
      EnsureInprocServerRegistered(CORVALA_QUARNEL_SERVER, CLSID_DeviceControl) < 0 ||
      EnsureInprocServerRegistered(CORVALA_TALLYRA_SERVER, CLSID_Tallyra) < 0) {
    std::printf("the device servers could not be registered\n");
    return 1;
  }
  // Text that is not a number reads as 0 and is raised to 1, so the recordings are not empty.
  const std::uint64_t mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  // A MiB holds 512 sectors of 2048 bytes, so 100 MiB is 51,200 sectors.
  const auto sectorsPerVob = static_cast<std::uint32_t>(mib * 512);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(tmp ? tmp : "/tmp") / "corvala-dvdvr-copy-bench";
  fs::remove_all(work);
  const fs::path source = work / "source", theirs = work / "theirs";
  fs::create_directories(source / "DVD_RTAV");
  fs::create_directories(theirs / "DVD_RTAV");

  const vrfx::Built built = vrfx::Build(SourceVolume(sectorsPerVob));
  // The temporary stream closes at the end of this statement, so the manager is on disk before the
  // engine is given the folder.
  std::ofstream(source / "DVD_RTAV" / "VR_MANGR.IFO", std::ios::binary)
      .write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
  // Widened before multiplying, because a recording of 4 GiB would overflow 32 bits.
  const std::uint64_t vobBytes = std::uint64_t{sectorsPerVob} * 2048;
  if (!WritePattern(source / "DVD_RTAV" / "VR_MOVIE.VRO", vobBytes * kRecordings)) return 1;
  std::printf("dvdvr_copy_bench: %d recordings of %llu MiB, recording 3 dropped; ours / theirs (wall time)\n",
              kRecordings, static_cast<unsigned long long>(mib));

  // Ours: the engine to a stdio: DVD-RAM.
  const fs::path disc = work / "ram.img";
  std::ofstream(disc).flush();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD-RAM:2295104=" + disc.string()).c_str(), 1);
  // Guards final, which the engine's callback sets and main waits on; -1 means no end code has
  // come yet.
  std::mutex mutex;
  std::condition_variable ended;
  int final = -1;
  // These three codes end the wait, and 19 is the one accepted as success below. The lambda holds
  // references to mutex, ended and final, so they are declared before the engine and outlive it.
  CDVDVRCopyEngine engine([&](HWND, UINT, WPARAM code, LPARAM) {
    if (code == 3 || code == 19 || code == 20) {
      std::lock_guard<std::mutex> lock(mutex);
      final = static_cast<int>(code);
      ended.notify_all();
    }
    return TRUE;
  });
  // The handle is a made-up value; the lambda ignores its window argument.
  engine.SetNotifyWindow(reinterpret_cast<HWND>(0x10));
  // The steps run in this order and the first one that fails stops the rest. Title 3 is the
  // recording to drop.
  if (engine.SetSource(CComBSTR(source.string())) != S_OK || engine.SetTarget(CComBSTR("Z:\\")) != S_OK ||
      engine.Reset(FALSE) != S_OK || engine.MarkTitle(3, TRUE) != S_OK) {
    std::printf("the source was not accepted\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  if (engine.Start() != S_OK) {
    std::printf("the copy did not start\n");
    return 1;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers an end code that arrives before the wait starts. After 30 minutes
    // without one, final is still -1 and the run is reported as failed.
    ended.wait_for(lock, std::chrono::minutes(30), [&] { return final != -1; });
  }
  // Taken before Stop, so shutting the engine down is not part of the figure.
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  engine.Stop();
  if (final != 19) {
    std::printf("the copy ended with code %d\n", final);
    return 1;
  }

  // Theirs: the same kept files, placed beforehand, as one UDF image.
  const VrBytes& manager = engine.WorkingManager()->GetFileImage();
  // Uses the manager the engine rebuilt, so the reference image holds the same edited file.
  std::ofstream(theirs / "DVD_RTAV" / "VR_MANGR.IFO", std::ios::binary)
      .write(reinterpret_cast<const char*>(manager.data()), static_cast<std::streamsize>(manager.size()));
  // Matches the kept recordings in length and kind of data; the pattern starts afresh here, so the
  // bytes are not those of the kept VOBs one for one.
  if (!WritePattern(theirs / "DVD_RTAV" / "VR_MOVIE.VRO", vobBytes * (kRecordings - 1))) return 1;
  // The sync is timed too, so the figure includes flushing the image to disk.
  const double other = corvala::bench::TimeCommand("genisoimage -quiet -udf -V DVD_VR -o '" + (work / "theirs.iso").string() +
                                                   "' '" + theirs.string() + "' && sync");
  const double megabytes = static_cast<double>(vobBytes * (kRecordings - 1)) / 1e6;
  std::printf("copy of %.0f MB to a stdio: DVD-RAM: ours %.2f s (%.1f MB/s), theirs %.2f s (%.1f MB/s), ours / theirs %.2f\n",
              megabytes, ours, megabytes / ours, other, megabytes / other, ours / other);

  // The edit and serialize of this copy's manager.
  CVrManager parsed;
  parsed.Parse(built.bytes.data(), built.bytes.size());
  const auto editStart = std::chrono::steady_clock::now();
  CVrManager working;
  working.CopyFrom(parsed);
  // Program 3, cell 1, entry 1: the sole chapter of the recording dropped above.
  working.DeleteChapter(3, 1, 1, 1);
  working.ApplyDeletions(1);
  std::printf("edit and serialize of the manager: %.3f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - editStart).count());
  fs::remove_all(work);
  return 0;
}
