// A burn run as the write page makes it: CWriteOptionCtrl::PrepareWrite,
// then the burning status dialog (offscreen) writing a 1 GB tree (64 files
// of 16 MB with varied bytes) to a pseudo DVD+R, against `xorriso -outdev
// stdio:FILE -map TREE /` writing the same tree to a file of the same kind
// in the same run. Ours is timed from PrepareWrite to the engine's end,
// seen by a 10 ms watch of its status, so the dialog's once-a-second poll
// is not counted. The line ends with ours / theirs (below 1 is ahead).
//
//   burn_run_bench [megabytes (1024)]

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "components/burnengine/tallyra.h"
#include "platform/win/message_box.h"

namespace fs = std::filesystem;
using namespace corvala::bench;

namespace {

using Clock = std::chrono::steady_clock;

void MakeTree(const fs::path& tree, int megabytes) {
  const int files = 64;
  const std::size_t bytes = static_cast<std::size_t>(megabytes) * 1048576 / files;
  fs::create_directories(tree / "a" / "b");
  std::string block(bytes, '\0');
  for (int i = 0; i < files; ++i) {
    const fs::path path = tree / (i % 3 == 0 ? "a" : i % 3 == 1 ? "a/b" : ".") / ("file" + std::to_string(i) + ".bin");
    if (fs::exists(path) && fs::file_size(path) == bytes) continue;
    for (std::size_t at = 0; at < bytes; at += 4096) block[at] = static_cast<char>(i + at / 4096);
    std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(bytes));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int megabytes = argc > 1 ? std::max(16, std::atoi(argv[1])) : 1024;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::path(tmp ? tmp : "/tmp") / "corvala-burn-run-bench";
  fs::remove_all(base / "discs");
  fs::create_directories(base / "discs");
  const fs::path tree = base / "tree";
  MakeTree(tree, megabytes);
  PrintMachineLoad("before");

  RegisterTallyraClass();
  const fs::path disc = base / "discs" / "ours.img";
  std::ofstream(disc).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+R=" + disc.string()).c_str(), 1);
  CBurnManager manager;
  manager.CreateMembers();
  manager.NewTaskProject(kBurnKindData);
  CBurnDeviceManager* devices = manager.GetDevices();
  devices->EnumRecorders(0);
  RecorderInfo info;
  for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
    if (info.driveLetter == 'Z') devices->SelectRecorder(i);
  }
  CBurnProject* project = manager.GetBurnProject();
  project->SetDiscCapacity(4700);
  CBurnNode* added = nullptr;
  if (FAILED(project->InsertNode(project->GetRootNode(), tree.string(), 0, nullptr, &added))) {
    std::fprintf(stderr, "burn_run_bench: the tree was not added\n");
    return 1;
  }

  // Boxes answered at once; the end's box closes the dialog.
  CBurningStatusDlg* running = nullptr;
  SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
    if (running) running->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    return IDOK;
  });
  Clock::time_point done{};
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ITallyra* engine = nullptr;
    if (done != Clock::time_point{} || FAILED(devices->GetEngine(&engine)) || !engine) return;
    TallyraStatus status{};
    if (SUCCEEDED(engine->GetStatus(&status)) && status.blocksTotal > 0 && (status.state & 0x10) == 0) {
      done = Clock::now();
    }
    engine->Release();
  });

  const Clock::time_point start = Clock::now();
  CWriteOptionCtrl write(manager, WriteOptionControls{});
  write.SetWorkFolder((base / "work").string());
  if (write.PrepareWrite() != 1) {
    std::fprintf(stderr, "burn_run_bench: PrepareWrite refused\n");
    return 1;
  }
  manager.GetOptions()->SetWriteFlags(1024 + 8);
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  running = &dialog;
  watch.start();
  if (dialog.Setup(SelectedSpeedText(), 1) != 0) dialog.Run();
  watch.stop();
  if (done == Clock::time_point{}) {
    std::fprintf(stderr, "burn_run_bench: the write did not end\n");
    return 1;
  }
  const double ours = std::chrono::duration<double>(done - start).count();

  const fs::path theirsDisc = base / "discs" / "theirs.img";
  bool theirsOk = false;
  const double theirs = Seconds(
      [&] {
        return Shell("xorriso -outdev stdio:" + theirsDisc.string() + " -map " + tree.string() +
                     " / -commit -close on");
      },
      &theirsOk);
  if (!theirsOk) {
    std::fprintf(stderr, "burn_run_bench: xorriso failed\n");
    return 1;
  }
  std::printf("burn run %d MB to a pseudo DVD+R: ours %.2f s theirs (xorriso -outdev stdio:) %.2f s  %.2f\n",
              megabytes, ours, theirs, ours / theirs);
  PrintMachineLoad("after");
  fs::remove_all(base / "discs");
  return 0;
}
