// The transcoding dialog offscreen with real conversions: an MP3 disc of
// MP3 files ends at once; two files of one name become a.mp3 and a
// renumbered name in the work folder; a WMA disc gets WMA copies; a file
// that cannot be read is reported and the run goes on (also to a WAV that
// lies behind an MP3 in a folder); Cancel answered Yes stops the run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "burning/manager/dialogs/audio_transcode_dlg.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "components/media/tests/media_test_files.h"
#include "platform/win/tests/message_box_recorder.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::MakeTone;

namespace {

// Runs the transcoding dialog modally on a real project, then checks the project's nodes, the work
// folder and the recorded message boxes. A test first sets the disc kind, then inserts its files,
// installs the recorder and calls DoModal, which returns only when the run is over. Converted
// files are judged by ffprobe, so a file that merely has the right extension still fails. Because
// the test body is blocked during DoModal, cancelling comes from a timer that polls inside the
// modal loop.
std::string Probe(const std::string& path, const std::string& field) {
  std::string out;
  // The output options leave out the section wrapper and the key, so the answer is the bare value,
  // such as 44100, and can be compared directly.
  const std::string command =
      "ffprobe -v error -select_streams a:0 -show_entries " + field + " -of default=nw=1:nk=1 '" + path + "'";
  // If the pipe cannot be opened the result stays empty, and the caller's comparison fails.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Sends the dialog Cancel once `ready` holds (polled on the UI thread).
class CancelWhen {
 public:
  // Must be constructed before DoModal, since nothing after that call runs until the dialog ends.
  // The callback captures this object, so the object has to stay alive and in place while the
  // timer runs.
  explicit CancelWhen(std::function<bool()> ready) : m_ready(std::move(ready)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Before the dialog is up, or while another kind of modal widget is active, the cast gives
      // null; the tick then does nothing and the next one tries again 5 ms later.
      if (dialog && m_ready()) {
        // Stopped before the cancel is posted, so one request goes out even if a question box
        // keeps the event loop turning.
        m_timer.stop();
        m_sent = true;
        // Queued, so reject runs from the event loop after this timer callback has returned, not
        // nested inside it.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      }
    });
    m_timer.start(5);
  }
  bool Sent() const { return m_sent; }

 private:
  std::function<bool()> m_ready;
  // Declared after m_ready, so it is destroyed first and cannot fire into a destroyed predicate.
  QTimer m_timer;
  bool m_sent = false;
};

class AudioTranscodeDlgTest : public ::testing::Test {
 protected:
  // The two nested levels are only named here, not created; making them is left to the dialog.
  void SetUp() override { work = MakeTempDir("transcode_work") / "nested" / "folder"; }
  // A failed insert is recorded without stopping the test, so a caller that uses the returned node
  // asserts it first.
  CBurnNode* Add(CBurnNode* parent, const std::string& path) {
    CBurnNode* added = nullptr;
    EXPECT_EQ(project.InsertNode(parent, path, 0, nullptr, &added), S_OK) << path;
    return added;
  }
  // A missing folder and an empty one both give an empty list; a test that cares about the
  // difference checks the folder itself. Names are sorted because directory iteration has no fixed
  // order.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(work)) return names;
    for (const auto& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path work;
  CBurnProject project;
  std::vector<std::string> boxes;
};

TEST_F(AudioTranscodeDlgTest, AnMp3DiscOfMp3FilesEndsAtOnce) {
  project.SetKind(kBurnKindMp3, "");
  Add(project.GetRootNode(), MakeTone("td_song.mp3", 1.0, "-c:a libmp3lame -b:a 128k"));
  CMessageBoxRecorder recorder(boxes);
  CAudioFileTransCodeDlg dialog(nullptr, &project, work.string(), kProjectTypeMp3Disc);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(project.GetTranscodePending(), 1);
  EXPECT_TRUE(fs::is_directory(work));  // made with its parents
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AudioTranscodeDlgTest, FilesOfOneNameGetTheirOwnTargets) {
  const struct {
    int kind;
    int projectType;
    const char* extension;
    const char* codec;
  } discs[] = {{kBurnKindMp3, kProjectTypeMp3Disc, ".mp3", "mp3"}, {kBurnKindWma, kProjectTypeWmaDisc, ".wma", "wmav2"}};
  // Mono at 22050 Hz on purpose: the 44100 expected later can then only come from resampling.
  const std::string wav = MakeTone("a.wav", 2.0, "-ac 1 -ar 22050 -c:a pcm_s16le");
  const fs::path oggDir = MakeTempDir("transcode_ogg");
  const std::string ogg = (oggDir / "a.ogg").string();
  // Copied into a folder of its own under the name a.ogg, so both sources share the stem "a" and
  // would both map to a.mp3 or a.wma.
  fs::copy_file(MakeTone("td_a.ogg", 2.0, "-c:a libvorbis"), ogg, fs::copy_options::overwrite_existing);
  for (const auto& disc : discs) {
    SCOPED_TRACE(disc.extension);
    // Clears the previous round's output, so the count of two below belongs to this disc kind
    // alone.
    fs::remove_all(work);
    project.SetKind(disc.kind, "");
    CBurnNode* first = Add(project.GetRootNode(), wav);
    CBurnNode* second = Add(project.GetRootNode(), ogg);
    ASSERT_TRUE(first && second);
    CMessageBoxRecorder recorder(boxes);
    CAudioFileTransCodeDlg dialog(nullptr, &project, work.string(), disc.projectType);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const std::vector<std::string> files = WorkFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(first->GetName(0), std::string("a") + disc.extension);
    // The first file inserted keeps the plain name. For the second, only a different name with the
    // same extension is required, so the numbering scheme is not fixed by this test.
    EXPECT_NE(second->GetName(0), first->GetName(0));
    EXPECT_EQ(fs::path(second->GetName(0)).extension(), disc.extension);
    for (CBurnNode* node : {first, second}) {
      EXPECT_EQ(node->GetSourcePath(), (work / node->GetName(0)).string());
      EXPECT_EQ(node->GetTranscoded(), 1);
      EXPECT_EQ(node->GetReady(), 1);
      EXPECT_EQ(Probe(node->GetSourcePath(), "stream=codec_name"), disc.codec);
      EXPECT_EQ(Probe(node->GetSourcePath(), "stream=sample_rate"), "44100");
    }
    EXPECT_EQ(first->GetOriginalSource(), wav);
    EXPECT_EQ(second->GetOriginalSource(), ogg);
    EXPECT_EQ(dialog.GetProgress(), 100);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(AudioTranscodeDlgTest, ABadFileIsReportedAndTheRunGoesOnBehindAnMp3) {
  project.SetKind(kBurnKindMp3, "");
  CBurnNode* root = project.GetRootNode();
  const fs::path dir = MakeTempDir("transcode_bad");
  const std::string bad = (dir / "broken.wav").string();
  {
    std::FILE* file = std::fopen(bad.c_str(), "wb");
    std::fputs("RIFF this is no wave at all, only words", file);
    std::fclose(file);
  }
  CBurnNode* folder = nullptr;
  ASSERT_EQ(project.NewFolder(root, "album", &folder), S_OK);
  // The MP3 is inserted ahead of the WAV, so the conversion of the WAV shows that the walk does
  // not stop at a file that needs no work.
  CBurnNode* kept = Add(folder, MakeTone("td_kept.mp3", 1.0, "-c:a libmp3lame -b:a 128k"));
  CBurnNode* behind = Add(folder, MakeTone("td_behind.wav", 1.0, "-c:a pcm_s16le"));
  CBurnNode* broken = Add(root, bad);
  ASSERT_TRUE(kept && behind && broken);
  EXPECT_TRUE(TranscodeHasWork(root, kProjectTypeMp3Disc));
  CMessageBoxRecorder recorder(boxes);
  CAudioFileTransCodeDlg dialog(nullptr, &project, work.string(), kProjectTypeMp3Disc);
  // One failed file does not turn the result into a cancel.
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Transcode file " + bad + " failed!");
  EXPECT_EQ(broken->GetReady(), 0);
  EXPECT_EQ(broken->GetTranscoded(), 0);
  // Ready and transcoded are separate marks: the untouched MP3 is ready without being transcoded,
  // while the broken file is neither.
  EXPECT_EQ(kept->GetReady(), 1);
  EXPECT_EQ(kept->GetTranscoded(), 0);
  EXPECT_EQ(behind->GetTranscoded(), 1);
  EXPECT_EQ(Probe(behind->GetSourcePath(), "stream=codec_name"), "mp3");
}

TEST_F(AudioTranscodeDlgTest, CancelAnsweredYesStopsTheRun) {
  project.SetKind(kBurnKindMp3, "");
  // Ten minutes of 16-bit stereo is 600 x 44100 x 4 bytes, about 106 MB, so the conversion is
  // still running when the poll first sees progress.
  Add(project.GetRootNode(), MakeTone("td_long.wav", 600.0, "-ac 2 -ar 44100 -c:a pcm_s16le"));
  CMessageBoxRecorder recorder(boxes, [](UINT) { return IDYES; });
  CAudioFileTransCodeDlg* shown = nullptr;
  CAudioFileTransCodeDlg dialog(nullptr, &project, work.string(), kProjectTypeMp3Disc);
  shown = &dialog;
  // Progress above zero means that a conversion has begun, so the cancel interrupts real work.
  CancelWhen cancel([&] { return shown->GetProgress() > 0; });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancel.Sent());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Do your want to stop transcoding?");
  // The partly written output must be gone as well.
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_EQ(project.GetRootNode()->GetChild(0)->GetFlags() & kNodeWritten, 0u);
}

}  // namespace
