// The e-mail dialog over a fake library and real files: the size and time
// estimates (a table, a 64-bit sum of large videos, the line changed), the
// 100-media limit, controls without pictures, the attachments (copies with
// free names, a PNG resized to a ".jpg" JPEG, missing and unreadable
// files left out), the stale rule after a preview, the files the dialog
// wrote deleted when it goes, and the mail program's recorded arguments
// (or its absence).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "export/sharing/send_mail_option_dlg.h"
#include "idl/messages.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "components/media/tests/media_test_files.h"
#include "library/helpers/library_pictures.h"
#include "library/media_library.h"
#include "library/scenes/scene_id.h"
#include "library/tests/add_test_support.h"
#include "platform/shell/mapi_mail.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/slider_ctrl.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "testing/recording_launcher.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the library behind the IMailMedia interface: answers come from the media map a
// test fills by id, while the calls for estimates and pictures are recorded, so a test can tell
// whether the dialog asked again or reused what it had.
class FakeMailMedia : public IMailMedia {
 public:
  struct SMedia {
    std::int32_t kind;
    std::string path;
    std::int64_t bytes;
  };
  // The count check comes before operator[], which would otherwise insert an empty entry for an
  // unknown id and make it known to later calls.
  std::int32_t GetKind(std::int32_t id) override { return media.count(id) ? media[id].kind : 255; }
  bool GetPath(std::int32_t id, std::string* path) override {
    if (!media.count(id)) return false;
    *path = media[id].path;
    return true;
  }
  std::int64_t EstimateBytes(std::int32_t id, int width, int height, int quality) override {
    // Recorded before the id is looked up, so a request about an unknown id shows here too. Tests
    // clear the list and look for new entries to see whether the total was estimated again.
    estimates.push_back({width, height, quality});
    return media.count(id) ? media[id].bytes : 0;
  }
  std::unique_ptr<CBaseImage> GetFittedPicture(std::int32_t id, const std::string&, int width, int height) override {
    // Counts requests, not successes: an unreadable picture raises it as well.
    ++pictures;
    if (unreadable.count(id)) return nullptr;
    // A 4:3 picture fitted into the box.
    const int w = std::min(width, height * 4 / 3);
    // The height follows from the width, so the result fills a 4:3 box exactly: for 800 x 600,
    // min(800, 600 * 4 / 3 = 800) is 800 and 800 * 3 / 4 is 600.
    auto image = std::make_unique<CImageBuffer>(w, w * 3 / 4, 32);
    FillImageRect(*image, 0, 0, image->GetWidth(), image->GetHeight(), 0x00336699);
    return image;
  }
  // No key frames here; scenes are tested over a real library further down.
  std::unique_ptr<CBaseImage> GetSceneKeyFrame(std::int32_t) override { return nullptr; }

  std::map<std::int32_t, SMedia> media;
  std::set<std::int32_t> unreadable;
  std::vector<std::array<int, 3>> estimates;
  int pictures = 0;
};

// Surrounds the dialog with recorders for message boxes, detection pauses and opened files, and
// gives it a temporary folder of its own. The dialog takes the context by value when Open builds
// it, so a test that changes the context, for example mainFrame or mailWait, must do so before
// Open.
class SendMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("send_mail");
    temp = dir / "tmp";
    fs::create_directories(temp);
    context.media = &media;
    context.tempFolder = temp.string();
    context.pauseMediaDetection = [this](bool pause) { pauses.push_back(pause); };
    // Answers each message at once with IDOK, so no box waits for a user, and keeps the text for
    // comparison.
    previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      messages.push_back(text);
      return IDOK;
    });
    previousLauncher = SetShellLauncher(&launcher);
    // getenv returns null for an unset variable, and a std::string must not be built from null;
    // hence the empty fallback.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    // The dialog goes first: its context holds a pointer to the fake media and a callback into
    // this fixture, and its destructor still does work such as deleting the files it wrote. The
    // global handlers and PATH are put back after that.
    dialog.reset();
    SetMessageBoxHandler(previousBox);
    SetShellLauncher(previousLauncher);
    setenv("PATH", oldPath.c_str(), 1);
  }

  std::string File(const std::string& relative, const std::string& bytes = "data") {
    const fs::path path = dir / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // Opens the dialog over the ids (count first added).
  void Open(std::vector<std::int32_t> ids) {
    // SetFiles expects the count in front: {1, 2} becomes {2, 1, 2}. The size is read before the
    // insertion, so the count does not include itself.
    ids.insert(ids.begin(), static_cast<std::int32_t>(ids.size()));
    dialog = std::make_unique<CSendMailOptionDlg>(context);
    // A failed ASSERT leaves this helper but not the calling test, which would carry on with a
    // dialog that was not opened.
    ASSERT_EQ(dialog->SetFiles(ids), 1);
    ASSERT_TRUE(dialog->CreateModeless(nullptr));
  }
  void Command(UINT id, WORD code = 0) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
  // A recording xdg-email first on PATH: its arguments, one a line.
  fs::path InstallMailProgram() {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path record = dir / "mail.txt";
    {
      // The inner block closes the script before anything runs it; Linux refuses to execute a file
      // that is still open for writing. The script's ">" truncates the record, so after several
      // sends it holds the arguments of the last one.
      std::ofstream script(bin / "xdg-email");
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    // The folder goes in front of the old PATH: this xdg-email is found before an installed one,
    // and the script still finds the system's tools.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    return record;
  }
  // Reads once without waiting, and a missing file gives an empty list. Callers rely on Send
  // having waited for the mail program, which the context's default mailWait of five seconds
  // allows for.
  static std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir;
  fs::path temp;
  FakeMailMedia media;
  SMailContext context;
  std::vector<bool> pauses;
  std::vector<std::string> messages;
  CRecordingLauncher launcher;
  IShellLauncher* previousLauncher = nullptr;
  MessageBoxHandler previousBox;
  std::string oldPath;
  std::unique_ptr<CSendMailOptionDlg> dialog;
};

TEST(SendMailEstimates, SecondsOverALineAndKilobytesOfASum) {
  // Worked rows: 1000 * 100 / 533 is 187.6, cut to 187; 100000 * 100 / 15360 is 651.04, cut to
  // 651. For 0, 1 and 5 KB the quotient is below 1, and the minimum of one second applies.
  const struct {
    int kb;
    int line;
    int seconds;
  } times[] = {{1000, 533, 187}, {1200, 3840, 31}, {0, 533, 1}, {1, 15360, 1}, {5, 533, 1}, {100000, 15360, 651}};
  for (const auto& c : times) EXPECT_EQ(CSendMailOptionDlg::EstimatedSeconds(c.kb, c.line), c.seconds) << c.kb;
  // The edge of the rounding lies between 523 and 524: 523 + 500 is 1023, which gives 0 KB, while
  // 524 + 500 is 1024, which gives 1. The last sum does not fit into 32 bits.
  const std::pair<std::int64_t, std::int64_t> sums[] = {
      {0, 0}, {523, 0}, {524, 1}, {1024000, 1000}, {4500000000LL, 4394531}};
  for (const auto& [bytes, kb] : sums) EXPECT_EQ(CSendMailOptionDlg::TotalKilobytes(bytes), kb) << bytes;
}

TEST_F(SendMailTest, TheLabelsShowTheTotalAndTheTimeOfTheChosenLine) {
  // The sizes are chosen to add up to 1,024,000 bytes: (1024000 + 500) / 1024 is 1000 KB, and 1000
  // * 100 / 533 is 187 seconds, shown as 3 min 7 sec.
  media.media[1] = {0, File("a.jpg"), 600000};
  media.media[2] = {2, File("song.mp3"), 424000};
  Open({1, 2});
  EXPECT_EQ(pauses, std::vector<bool>{true});
  EXPECT_EQ(dialog->GetDlgItemText(kMailTotalLabel), "Total file size: 1000 KB\n");
  EXPECT_EQ(dialog->GetDlgItemText(kMailTimeLabel), "Estimated time: 3 min 7 sec");
  EXPECT_EQ(dialog->GetConnections()->GetLBText(0), "Dial up 53.3Kbps");
  EXPECT_EQ(dialog->GetConnections()->GetCount(), 4);
  EXPECT_EQ(dialog->GetConnections()->GetLBText(3), "T1 (1.5Mbps)");
  // The keep choice estimates at 0 x 0 with quality 85.
  ASSERT_FALSE(media.estimates.empty());
  EXPECT_EQ(media.estimates.back(), (std::array<int, 3>{0, 0, 85}));
  // Another line: only the time follows.
  media.estimates.clear();
  // The selection is set in code, so the notification that a user's pick would bring is sent by
  // hand in the next step.
  dialog->GetConnections()->SetCurSel(1);
  Command(kMailConnectionCombo, CBN_SELCHANGE);
  EXPECT_EQ(dialog->GetDlgItemText(kMailTimeLabel), "Estimated time: 0 min 26 sec");
  EXPECT_TRUE(media.estimates.empty());
  // Medium at quality 90: a new total with the box.
  Command(kMailMediumRadio);
  dialog->GetSlider()->SetPos(90);
  // Moving the slider in code is followed by the end-of-tracking message, on which the dialog
  // takes over the new quality and estimates again.
  dialog->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(dialog->GetSlider()->GetSafeHwnd()));
  EXPECT_EQ(dialog->GetQuality(), 90);
  EXPECT_EQ(media.estimates.back(), (std::array<int, 3>{800, 600, 90}));
  Command(IDCANCEL);
  // One pause and one resume: cancelling must give media detection back, and without a second
  // call.
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST_F(SendMailTest, LargeVideoSetsSumIn64Bits) {
  // Each size fits a signed 32-bit number, but the sum of 4,500,000,000 does not. Wrapped to 32
  // bits it would be 205,032,704 bytes and show as 200227 KB instead of 4394531.
  for (int id = 1; id <= 3; ++id) media.media[id] = {1, File("v" + std::to_string(id) + ".mpg"), 1500000000LL};
  Open({1, 2, 3});
  EXPECT_EQ(dialog->GetTotalKilobytes(), 4394531);
  EXPECT_EQ(dialog->GetDlgItemText(kMailTotalLabel), "Total file size: 4394531 KB\n");
}

TEST_F(SendMailTest, AHundredMediaAreTakenAHundredAndOneRefused) {
  CSendMailOptionDlg mail(context);
  // 101 entries are the count slot and 100 ids, the largest set taken. The limit is tested without
  // opening the dialog, and the ids need not be known to the library.
  std::vector<std::int32_t> ids(101, 7);
  ids[0] = 100;
  EXPECT_EQ(mail.SetFiles(ids), 1);
  EXPECT_TRUE(messages.empty());
  ids.push_back(7);
  ids[0] = 101;
  EXPECT_EQ(mail.SetFiles(ids), 0);
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot send over 100 files by E-mail at one time!"});
}

TEST_F(SendMailTest, WithoutPicturesTheSizeControlsAreOffAndFilesGoAsTheyAre) {
  const std::string song = File("music/song.mp3");
  const std::string paper = File("docs/paper.pdf");
  media.media[1] = {2, song, 10};
  media.media[2] = {4, paper, 10};
  Open({1, 2});
  for (UINT id : {kMailSmallRadio, kMailMediumRadio, kMailLargeRadio, kMailKeepRadio, kMailPreviewButton,
                  kMailQualitySlider}) {
    EXPECT_FALSE(dialog->GetDlgItem(id)->IsWindowEnabled()) << id;
  }
  dialog->PrepareAttachments(true);
  // The original paths themselves are listed: music and documents are attached from where they
  // lie, without a copy.
  EXPECT_EQ(dialog->GetAttachments(), (std::vector<std::string>{song, paper}));
}

TEST_F(SendMailTest, PicturesAreCopiedOrResizedUnderFreeNames) {
  const std::string first = File("one/a.jpg", "first");
  const std::string second = File("two/a.jpg", "second");
  const std::string png = File("b.png", "png bytes");
  const std::string gone = File("gone.jpg");
  const std::string broken = File("broken.jpg");
  media.media[1] = {0, first, 1};
  media.media[2] = {0, second, 1};
  media.media[3] = {0, png, 1};
  media.media[4] = {0, gone, 1};
  media.media[5] = {0, broken, 1};
  media.unreadable = {5};
  // The file has to exist when its path is made and be gone when the dialog prepares, as with a
  // picture deleted behind the library's back.
  fs::remove(gone);
  // Id 99 is unknown to the library. It must yield neither an attachment nor a message, unlike id
  // 4, which has a path whose file is missing.
  Open({1, 2, 3, 4, 99});
  const std::string folder = (temp / "RYXPA").string();
  // Keep: copies, the second a.jpg under a free name.
  dialog->PrepareAttachments(false);
  EXPECT_EQ(dialog->GetAttachments(),
            (std::vector<std::string>{folder + "/a.jpg", folder + "/a(1).jpg", folder + "/b.png"}));
  // Six bytes are "second", so the renamed copy really comes from two/a.jpg; "first" would have
  // five.
  EXPECT_EQ(corvala::testing::ReadFileBytes(folder + "/a(1).jpg").size(), 6u);
  EXPECT_EQ(messages, std::vector<std::string>{"The file \"" + gone + "\" does not exist!"});

  // Medium: JPEGs fitted to 800 x 600; the PNG's copy is named ".jpg".
  messages.clear();
  Command(kMailMediumRadio);
  dialog->PrepareAttachments(false);
  // The names start again at a.jpg because the copies of the first preparation are removed
  // beforehand; otherwise these files would have to move on to further free names.
  ASSERT_EQ(dialog->GetAttachments(),
            (std::vector<std::string>{folder + "/a.jpg", folder + "/a(1).jpg", folder + "/b.jpg"}));
  for (const std::string& path : dialog->GetAttachments()) {
    // The sources hold plain text, so a successful JPEG load proves that the file was encoded from
    // the fitted picture and not copied, b.jpg included.
    auto image = LoadJpegFile(path.c_str(), 32, nullptr);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->GetWidth(), 800);
    EXPECT_EQ(image->GetHeight(), 600);
  }
  EXPECT_FALSE(fs::exists(folder + "/b.png"));
  // A picture that cannot be read is named and left out.
  dialog.reset();
  messages.clear();
  // The unreadable picture comes first, to show that its failure does not stop the ones after it.
  Open({5, 1});
  Command(kMailSmallRadio);
  dialog->PrepareAttachments(false);
  EXPECT_EQ(dialog->GetAttachments(), std::vector<std::string>{folder + "/a.jpg"});
  EXPECT_EQ(messages, std::vector<std::string>{"Open " + broken + " error!"});
  // The dialog's own files go with it, the originals stay.
  dialog.reset();
  EXPECT_FALSE(fs::exists(folder + "/a.jpg"));
  EXPECT_TRUE(fs::exists(first));
}

TEST_F(SendMailTest, AfterAPreviewOnlyASizeChangePreparesAgain) {
  const std::string record = InstallMailProgram().string();
  media.media[1] = {0, File("a.jpg"), 1};
  Open({1});
  Command(kMailSmallRadio);
  Command(kMailPreviewButton);
  const std::string folder = (temp / "RYXPA").string();
  EXPECT_EQ(launcher.opened, std::vector<std::string>{folder + "/a.jpg"});
  // One request to the library so far, made by the preview. The counts below show whether a send
  // prepared the pictures again.
  EXPECT_EQ(media.pictures, 1);
  EXPECT_FALSE(dialog->IsStale());
  // The quality alone: the previewed files are sent.
  dialog->GetSlider()->SetPos(70);
  dialog->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(dialog->GetSlider()->GetSafeHwnd()));
  EXPECT_EQ(dialog->Send(nullptr), 1);
  EXPECT_EQ(media.pictures, 1);
  // A new size: prepared again.
  Command(kMailLargeRadio);
  EXPECT_TRUE(dialog->IsStale());
  EXPECT_EQ(dialog->Send(nullptr), 1);
  EXPECT_EQ(media.pictures, 2);
  // Two lines although two sends ran, since each run of the script overwrites the record. The
  // picture is a.jpg again, not a(1).jpg.
  EXPECT_EQ(Lines(record), (std::vector<std::string>{"--attach", folder + "/a.jpg"}));
}

TEST_F(SendMailTest, OkHandsTheFilesToTheMailProgram) {
  const fs::path record = InstallMailProgram();
  // The blank and the semicolon would split the name if a shell parsed the command line; it has to
  // arrive as one argument.
  const std::string song = File("music/my song;1.mp3");
  media.media[1] = {2, song, 10};
  media.media[2] = {0, File("pictures/a.jpg"), 10};
  Open({2, 1});
  Command(IDOK);
  EXPECT_EQ(dialog->GetResult(), IDOK);
  EXPECT_EQ(Lines(record),
            (std::vector<std::string>{"--attach", (temp / "RYXPA" / "a.jpg").string(), "--attach", song}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST_F(SendMailTest, WithoutAMailProgramTheSendSaysSoAndKeepsThePicturesUntilClosed) {
  const fs::path empty = dir / "nothing";
  fs::create_directories(empty);
  // PATH now names just an empty folder, so no mail program can be found, whatever the machine has
  // installed.
  setenv("PATH", empty.string().c_str(), 1);
  EXPECT_FALSE(CMapiMail::IsMailClientAvailable());
  media.media[1] = {2, File("song.mp3"), 10};
  Open({1});
  // Nothing but a song is attached, so the dialog wrote no file and the shorter text without a
  // folder is expected.
  EXPECT_EQ(dialog->Send(nullptr), 0);
  EXPECT_EQ(messages,
            std::vector<std::string>{"No mail program answered, so no message with the files attached could be opened."});
  messages.clear();

  // A prepared picture: its folder is named, and it is there while the
  // message shows (and once the dialog goes, no longer).
  media.media[2] = {0, File("pictures/a.jpg"), 10};
  Open({2, 1});
  const fs::path prepared = temp / "RYXPA" / "a.jpg";
  bool presentWhileShown = false;
  // The picture's presence has to be sampled inside the handler, while the message counts as
  // shown; afterwards the dialog may delete it. The call returns the fixture's handler, which is
  // put back right after the send because this one refers to local variables.
  const MessageBoxHandler recording = SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    messages.push_back(text);
    presentWhileShown = fs::exists(prepared);
    return IDOK;
  });
  Command(IDOK);
  SetMessageBoxHandler(recording);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No mail program answered, so no message with the files attached could be opened. The "
                         "prepared pictures are in " + (temp / "RYXPA").string() +
                             ": attach them to a message by hand. They are deleted when you close this message.");
  EXPECT_TRUE(presentWhileShown);
  dialog.reset();
  EXPECT_FALSE(fs::exists(prepared));
}

// The main frame as the mail's late answer reaches it: records the text of
// WM_SHELL_PROGRAM_FAILED and whether the prepared picture was still there
// while it was shown; the message's block goes after that.
class CFrameWindow : public CWindow {
 public:
  explicit CFrameWindow(fs::path watched) : m_watched(std::move(watched)) {}
  std::vector<std::string> texts;
  bool presentWhileShown = false;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SHELL_PROGRAM_FAILED) {
      // Taking the payload makes this block its owner until the return. The text owns the prepared
      // files, so the check for the picture has to run while it is still held.
      const std::unique_ptr<MessageText> text = TakeMessagePayload<MessageText>(wParam);
      if (text) texts.push_back(text->text);
      presentWhileShown = fs::exists(m_watched);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

 private:
  fs::path m_watched;
};

TEST_F(SendMailTest, ALateFailureOfTheMailProgramIsToldAndKeepsThePicturesTillThen) {
  // A mail program that answers only after the send stopped waiting, with
  // the failure of no mail program found.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path go = dir / "go";
  {
    std::ofstream script(bin / "xdg-email");
    // The script spins until the test creates the "go" file, which lets the test decide that the
    // answer comes after the dialog has gone.
    script << "#!/bin/sh\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\nexit 3\n";
  }
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const fs::path prepared = temp / "RYXPA" / "a.jpg";
  CFrameWindow frame(prepared);
  // The frame needs a real window, since the late answer reaches it as a window message.
  ASSERT_TRUE(frame.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  context.mainFrame = &frame;
  // With no wait at all the send counts as handed over at once, so OK closes the dialog without a
  // message while the script is still running.
  context.mailWait = std::chrono::milliseconds(0);
  media.media[2] = {0, File("pictures/a.jpg"), 10};
  Open({2});
  Command(IDOK);
  EXPECT_EQ(dialog->GetResult(), IDOK);
  EXPECT_TRUE(messages.empty());
  // The dialog goes; the mail program still has the picture.
  dialog.reset();
  // The dialog's destructor has run, yet the picture must remain: the files now belong to the
  // pending answer.
  EXPECT_TRUE(fs::exists(prepared));
  std::ofstream(go) << "go";
  // The answer is delivered through the event loop, so messages must be pumped here; a plain sleep
  // would not let it arrive.
  ASSERT_TRUE(PumpUntil([&] { return !frame.texts.empty(); }, 60000));
  ASSERT_TRUE(WaitForShellPrograms(std::chrono::seconds(60)));
  EXPECT_EQ(frame.texts, std::vector<std::string>{"No mail program answered, so no message with the files attached could "
                                                  "be opened. The prepared pictures are in " +
                                                  (temp / "RYXPA").string() +
                                                  ": attach them to a message by hand. They are deleted when you "
                                                  "close this message."});
  EXPECT_TRUE(frame.presentWhileShown);
  EXPECT_FALSE(fs::exists(prepared));
}

}  // namespace

// ---- over a library with real files ------------------------------------------------------------------

namespace {

// Writes each value as four bytes, lowest first, whatever the machine's byte order: 2000 (0x7D0)
// becomes D0 07 00 00 and -1 becomes FF FF FF FF. Going through an unsigned value keeps the sign
// out of the shifts.
void WriteInt32s(const fs::path& path, const std::vector<std::int32_t>& values) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    out.write(bytes, 4);
  }
}

// The same fixture with a real library in place of the fake one, for what the fake cannot show:
// true size estimates and scene key frames.
class SendMailLibraryTest : public SendMailTest {
 protected:
  void SetUp() override {
    SendMailTest::SetUp();
    library = folder.Make();
    ASSERT_TRUE(library);
    libraryMedia = std::make_unique<CLibraryMailMedia>(*library);
    // Has to follow the base SetUp, which points the context at the fake media.
    context.media = libraryMedia.get();
  }
  void TearDown() override {
    // The reverse of SetUp: the base drops the dialog, which points to libraryMedia, and that in
    // turn holds a reference to the library.
    SendMailTest::TearDown();
    libraryMedia.reset();
    library.reset();
  }
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  std::unique_ptr<CLibraryMailMedia> libraryMedia;
};

TEST_F(SendMailLibraryTest, TheTotalIsTheLibrarysEstimateOfEachSize) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = 1600;
    spec.height = 1200;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    const std::string path = folder.Jpeg("pictures/p" + std::to_string(i) + ".jpg", spec);
    ASSERT_FALSE(path.empty());
    ids.push_back(library->AddMedia(corvala::testing::AddArgs(path)));
    // Zero is a valid media id; a negative result means the file was not added.
    ASSERT_GE(ids.back(), 0);
  }
  Open(ids);
  for (int choice = 0; choice < 4; ++choice) {
    // Same order as kBoxes, so one index picks both the radio button and its box.
    static constexpr UINT kRadios[] = {kMailKeepRadio, kMailSmallRadio, kMailMediumRadio, kMailLargeRadio};
    Command(kRadios[choice]);
    const SIZE box = CSendMailOptionDlg::kBoxes[choice];
    std::int64_t sum = 0;
    // 85 is the dialog's starting quality, which this test leaves alone. Bytes are summed before
    // the conversion to KB: three files of 400 bytes give 1700 / 1024 = 1 KB, while converting
    // each alone would give 0.
    for (std::int32_t id : ids) sum += EstimateExportSize(*library, id, box.cx, box.cy, 85);
    EXPECT_GT(sum, 0) << choice;
    EXPECT_EQ(dialog->GetTotalKilobytes(), CSendMailOptionDlg::TotalKilobytes(sum)) << choice;
    EXPECT_EQ(dialog->GetDlgItemText(kMailTotalLabel),
              "Total file size: " + std::to_string(CSendMailOptionDlg::TotalKilobytes(sum)) + " KB\n");
  }
  // Keep: the files' own sizes.
  Command(kMailKeepRadio);
  std::int64_t files = 0;
  for (std::int32_t id : ids) files += static_cast<std::int64_t>(fs::file_size(*library->GetMediaPath(id)));
  EXPECT_EQ(dialog->GetTotalKilobytes(), CSendMailOptionDlg::TotalKilobytes(files));
}

TEST_F(SendMailLibraryTest, AVideoSceneIsAttachedAsItsKeyFrame) {
  // Two seconds of red, then two of blue.
  const std::string video = corvala::testing::MakeTestMedia(
      "mail_scenes.avi",
      "-f lavfi -i color=c=red:s=160x120:r=10:d=2 -f lavfi -i color=c=blue:s=160x120:r=10:d=2 "
      "-filter_complex [0:v][1:v]concat=n=2:v=1 -c:v mpeg4 -q:v 2");
  ASSERT_FALSE(video.empty());
  const std::int32_t videoId = library->AddMedia(corvala::testing::AddArgs(video));
  ASSERT_GE(videoId, 0);
  // Scenes at 0 and 2,000 ms; the second's key frame 500 ms into it.
  WriteInt32s(folder.Folder() / "lib" / "VideoScene" / "idx0000.cfg",
              {1, 2, 0, 2'000, 0, -1, 0, 2'000, 2'000, 500, -1, 0});
  library->BuildSceneList(videoId, -1);
  // Scenes count from 0, so index 1 is the second one.
  const std::int32_t scene = MakeSceneId(videoId, 1);
  ASSERT_EQ(library->GetMediaKind(scene), 3);
  Open({scene});
  // A preview says nothing of key frames; sending does.
  dialog->PrepareAttachments(false);
  EXPECT_TRUE(messages.empty());
  // The name comes from the video, and the frame goes into the temporary folder itself, not into
  // RYXPA where pictures go.
  const std::string frame = (temp / "mail_scenes.jpg").string();
  ASSERT_EQ(dialog->GetAttachments(), std::vector<std::string>{frame});
  auto image = LoadJpegFile(frame.c_str(), 32, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 160);
  EXPECT_EQ(image->GetHeight(), 120);
  // The centre of the frame: row 60, column 80, four bytes a pixel in the order blue, green, red.
  // The limits below are loose because both the video and the JPEG encoding shift colours.
  const BYTE* pixel = image->GetBits() + 60 * image->GetPitch() + 80 * 4;
  EXPECT_GT(pixel[0], 200);  // blue
  EXPECT_LT(pixel[2], 60);
  dialog->PrepareAttachments(true);
  EXPECT_EQ(messages, std::vector<std::string>{"Only the key frame of the video scene will be send."});
  // A second preparation takes the next free name; the dialog's frames go with it.
  EXPECT_EQ(dialog->GetAttachments(), std::vector<std::string>{(temp / "mail_scenes(1).jpg").string()});
  dialog.reset();
  // This is the frame of the first preparation, no longer in the attachment list; the dialog still
  // has to remember and delete it.
  EXPECT_FALSE(fs::exists(frame));
  EXPECT_TRUE(fs::exists(video));
}

}  // namespace
