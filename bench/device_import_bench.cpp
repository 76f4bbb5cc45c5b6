// Device import against the usual command-line tools, on the same input in
// the same run:
// - a folder-backed camera ("Directory Browse" on a disk: port) holding 200
//   JPEGs of about 4 MB, transferred into a folder through the device
//   import manager, against
//   gphoto2 --camera "Directory Browse" --port disk:DIR --get-all-files;
// - the same files on a USB stick (a fake mount table and sysfs over the
//   folder) copied by the flash-disk back end, against cp -r;
// - one 300 dpi Color page of SANE's test:0 (200 x 200 mm, the backend's
//   largest page; A4 does not fit it) scanned into a JPEG at quality 90,
//   against scanimage -d test:0 --mode Color --resolution 300 --format=pnm |
//   cjpeg -quality 90.
// Each figure is the best of three runs; ours / theirs below 1 means faster.
//
//   device_import_bench [count]   (count pictures, 200)

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_support.h"
#include "idl/messages.h"
#include "import/devices/device_import_back_ends.h"
#include "import/devices/device_import_manager.h"
#include "import/devices/flash_disk_source.h"
#include "import/devices/tests/flash_disk_fixture.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"

namespace {

namespace fs = std::filesystem;

// Builds one set of synthetic pictures, offers it as a camera and as a stick, adds a simulated
// scanner, then times each import route against a command-line rival. Every contestant follows the
// same path: Best repeats a run, the run makes a new output folder, and only the transfer itself
// is on the clock. A negative time means failure and travels from Seconds through Best to Report.
// Manager transfers finish by message, so BenchOwner's ended flag and the message pump link the
// transfer to the timing. Environment variables and input files must be in place before the
// devices are enumerated.
constexpr int kBenchRuns = 3;

// Records the end of a transfer and frees the notices that are posted.
class BenchOwner : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICE_NOTIFY) {
      ++notices;
      // Only this kind's notice is treated as carrying a payload in wParam. Taking it and dropping
      // the result releases it; for other kinds wParam is left alone.
      if (lParam == kDeviceKindTwain) TakeMessagePayload<DeviceFileNotify>(wParam);
      return 0;
    }
    if (message == WM_DEVICE_IMPORTED) {
      // This flag stays set until a run clears it, so each run must reset it before starting its
      // transfer.
      ended = true;
      return 0;
    }
    if (message == WM_FREE_BUFFER) {
      TakeMessagePayload<MessageText>(wParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int notices = 0;
  bool ended = false;
};

// A noisy 2048 x 1536 picture at quality 100: about 4 MB, as a camera's.
std::vector<unsigned char> MakeCameraJpeg() {
  const int width = 2048, height = 1536;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  // The fixed seed makes the picture identical on every launch, so figures from separate launches
  // compare the same input.
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. Each channel below
      // takes its noise from different bits of the result.
      seed = seed * 1664525u + 1013904223u;
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // The cast keeps the low eight bits, so bright areas wrap round: at x = 2047 the ramp gives
      // 254, and noise of 95 makes 349, stored as 93.
      p[0] = static_cast<unsigned char>((x * 255 / width + (seed >> 24) % 96));
      p[1] = static_cast<unsigned char>((y * 255 / height + (seed >> 16) % 96));
      p[2] = static_cast<unsigned char>(((x + y) & 255) ^ ((seed >> 8) & 63));
    }
  }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself and enlarges it as needed. The caller
  // then owns it and releases it with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset the quantization
  // tables, so the quality has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer pointer and size are final only once jpeg_finish_compress has run, so the copy is
  // made after it.
  std::vector<unsigned char> jpeg(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&cinfo);
  return jpeg;
}

double Seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  // Failed work gives -1 instead of a time, so a quick failure can't pass for a fast run.
  if (!work()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(const std::function<double()>& run) {
  double best = 1e30;
  for (int i = 0; i < kBenchRuns; ++i) {
    const double t = run();
    // One failed run fails the whole figure and skips the remaining runs. Times of 2.1, 1.9 and
    // 2.0 give 1.9, but 2.1 followed by -1 gives -1.
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

// Returns true once done() holds, or false after boundMs, ten minutes by default. The limit is
// tested between pumps, so it doesn't interrupt a handler that is still running.
bool PumpUntilBench(const std::function<bool()>& done, int boundMs = 600000) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(boundMs)) return false;
    PumpMessages();
  }
  return true;
}

std::size_t CountFiles(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  // The error_code forms end the walk at the first traversal error, so a folder that can't be
  // opened counts as 0.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) ++n;
  }
  return n;
}

void Report(const char* what, double ours, double theirs, const char* tool) {
  if (ours < 0 || theirs < 0) {
    std::printf("%-8s ours %s  %s %s\n", what, ours < 0 ? "failed" : "ok", tool, theirs < 0 ? "failed" : "ok");
    return;
  }
  std::printf("%-8s ours %.3f s  %s %.3f s  ours/theirs %.2f\n", what, ours, tool, theirs, ours / theirs);
}

// Returns the first match or null. The pointer refers into the devices vector and is valid only
// while that vector is unchanged.
const ImportDeviceInfo* FindKind(const std::vector<ImportDeviceInfo>& devices, int kind, const std::string& part) {
  for (const ImportDeviceInfo& device : devices) {
    if (device.kind == kind && device.name.find(part) != std::string::npos) return &device;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that isn't a number, so such an argument becomes one picture.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  // The process id keeps simultaneous runs in separate folders.
  const fs::path root = fs::temp_directory_path() / ("device_import_bench_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // The stick's drive is a fake machine over root; its D: drive holds the
  // pictures, which the camera reads too.
  flash_test::FakeFlashMachine machine(root);
  const fs::path pictures = machine.Drive("D");
  const fs::path dcim = pictures / "DCIM" / "100BENCH";
  fs::create_directories(dcim);
  const std::vector<unsigned char> jpeg = MakeCameraJpeg();
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    // The temporary stream closes at the end of the statement, so each picture is written out
    // before the next begins.
    std::ofstream(dcim / name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  }
  const std::string camera = "Bench Camera";
  setenv("CORVALA_EXTRA_CAMERAS", (camera + "=Directory Browse@disk:" + pictures.string()).c_str(), 1);
  const fs::path sane = root / "sane";
  fs::create_directories(sane);
  // SANE loads the backends named in dll.conf, so listing test alone keeps real scanners out. At
  // 300 dpi, 200 mm is about 2362 pixels a side, roughly 16.7 MB of raw colour.
  std::ofstream(sane / "dll.conf") << "test\n";
  std::ofstream(sane / "test.conf") << "number_of_devices 1\nmode Color\ndepth 8\nresolution 300.0\n"
                                       "test-picture \"Color pattern\"\nbr_x 200.0\nbr_y 200.0\n";
  setenv("SANE_CONFIG_DIR", sane.string().c_str(), 1);
  // The final 0 keeps a platform the user has already chosen. It must precede QApplication, which
  // reads it when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  std::printf("device import: %d pictures of %zu bytes; load %.2f\n", count, jpeg.size(),
              corvala::bench::MachineLoad().one);

  BenchOwner owner;
  owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10});
  CDeviceImportManager manager(MakeProgramDeviceImportBackEnds());
  manager.Init(owner.GetSafeHwnd());
  // Messages for which the manager returns S_OK count as handled by the filter. The lambda holds a
  // reference to manager, so the filter is removed before main ends.
  const int filter =
      InstallMessageFilter([&manager](const MSG& message) { return manager.ProcessTwainMessage(message) == S_OK; });
  std::vector<ImportDeviceInfo> devices;
  manager.EnumDevices(owner.GetSafeHwnd(), &devices);

  int run = 0;
  auto fresh = [&](const char* what) {
    // The counter is shared by all contestants, so no two runs use the same folder name.
    const fs::path out = root / (std::string(what) + std::to_string(++run));
    fs::remove_all(out);
    fs::create_directories(out);
    return out;
  };

  // ---- the camera ----
  const ImportDeviceInfo* cameraRecord = FindKind(devices, kDeviceKindWia, camera);
  double oursCamera = -1;
  std::size_t cameraFiles = 0;
  if (cameraRecord != nullptr) {
    const ImportDeviceInfo record = *cameraRecord;
    oursCamera = Best([&] {
      const fs::path out = fresh("camera");
      owner.ended = false;
      const double t = Seconds([&] {
        if (FAILED(manager.StartTransfer(owner.GetSafeHwnd(), record, out.string(), false, true, true))) return false;
        // Both conditions are needed: the end message has arrived and the manager is idle, so the
        // next run can't start over an unfinished one.
        return PumpUntilBench([&] { return owner.ended && !manager.IsTransferring(); });
      });
      // Counting and deleting happen after the clock stops. Each run overwrites the count, so the
      // last run's is printed.
      cameraFiles = CountFiles(out);
      fs::remove_all(out);
      return t;
    });
  }
  double theirsCamera = -1;
  std::size_t gphotoFiles = 0;
  if (corvala::bench::HaveTool("gphoto2")) {
    theirsCamera = Best([&] {
      const fs::path out = fresh("gphoto2");
      // gphoto2 saves into the current directory, hence the cd into the run's folder first.
      const double t = corvala::bench::TimeCommand("cd '" + out.string() +
                                                   "' && gphoto2 --quiet --camera \"Directory Browse\" --port 'disk:" +
                                                   pictures.string() + "' --get-all-files > /dev/null 2>&1");
      gphotoFiles = CountFiles(out);
      fs::remove_all(out);
      return t;
    });
  }
  std::printf("camera files ours %zu gphoto2 %zu\n", cameraFiles, gphotoFiles);
  Report("camera", oursCamera, theirsCamera, "gphoto2");

  // ---- the stick ----
  const ImportDeviceInfo* stick = FindKind(devices, kDeviceKindFlashDisk, "(FLASHDISK)");
  double oursStick = -1;
  std::size_t stickFiles = 0;
  {
    CFlashDiskSource source(machine.Paths());
    // The drive list is filled here, so this call comes before GetDrives.
    source.EnumDrives();
    const std::vector<ImportDeviceInfo>& drives = source.GetDrives();
    if (!drives.empty()) {
      const ImportDeviceInfo record = drives.front();
      DeviceImportState state;
      oursStick = Best([&] {
        const fs::path out = fresh("stick");
        const double t = Seconds([&] {
          return SUCCEEDED(source.CopyPictures(&state, owner.GetSafeHwnd(), record, out.string(), false));
        });
        // Messages queued for the owner during the copy are dispatched here, outside the timed
        // part.
        PumpMessages();
        stickFiles = CountFiles(out);
        fs::remove_all(out);
        return t;
      });
    }
  }
  (void)stick;  // the machine's own drives, if any, are not used
  const double theirsStick = Best([&] {
    const fs::path out = fresh("cp");
    // The target "copy" doesn't exist yet, so cp creates it as the copy itself and doesn't nest
    // the source folder inside.
    const double t = corvala::bench::TimeCommand("cp -r '" + pictures.string() + "' '" + (out / "copy").string() + "'");
    fs::remove_all(out);
    return t;
  });
  std::printf("stick files ours %zu\n", stickFiles);
  Report("stick", oursStick, theirsStick, "cp -r");

  // ---- the scanner ----
  const ImportDeviceInfo* scanner = FindKind(devices, kDeviceKindTwain, "");
  double oursScan = -1;
  std::uintmax_t scanBytes = 0;
  if (scanner != nullptr) {
    const ImportDeviceInfo record = *scanner;
    oursScan = Best([&] {
      const fs::path out = fresh("scan");
      owner.ended = false;
      const double t = Seconds([&] {
        if (FAILED(manager.StartTransfer(owner.GetSafeHwnd(), record, out.string(), false, false, false))) {
          return false;
        }
        return PumpUntilBench([&] { return owner.ended; });
      });
      std::error_code ec;
      // The size stays 0 if the scan leaves no file.
      for (const auto& entry : fs::directory_iterator(out, ec)) scanBytes = entry.file_size();
      fs::remove_all(out);
      return t;
    });
  }
  double theirsScan = -1;
  // Both ends of the pipeline must be installed; otherwise the time stays -1 and the row reports
  // failed.
  if (corvala::bench::HaveTool("scanimage") && corvala::bench::HaveTool("cjpeg")) {
    theirsScan = Best([&] {
      const fs::path out = fresh("scanimage");
      const double t = corvala::bench::TimeCommand(
          "scanimage -d test:0 --mode Color --resolution 300 --format=pnm 2>/dev/null | cjpeg -quality 90 > '" +
          (out / "page.jpg").string() + "'");
      fs::remove_all(out);
      return t;
    });
  }
  std::printf("scan page ours %ju bytes (%s)\n", scanBytes, scanner ? scanner->name.c_str() : "no scanner");
  Report("scan", oursScan, theirsScan, "scanimage|cjpeg");

  RemoveMessageFilter(filter);
  owner.DestroyWindow();
  fs::remove_all(root);
  return 0;
}
