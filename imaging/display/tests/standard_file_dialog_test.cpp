// The program's open-file dialog on the window layer's dialog: the result
// form of the chosen files, and ShowOpenFileDialog answered through the
// real dialog (filters, folder, selection mode, cancel).

#include "imaging/display/standard_file_dialog.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/test_support.h"

namespace {

using namespace std::string_literals;

// Copies the list into a vector that can be compared and sorted; a null list gives an empty one.
// GetUpper() is used as the count here, one past the last index.
std::vector<std::string> Paths(const CPathList* list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (int i = 0; i < list->GetUpper(); ++i) {
    if (const std::string* path = list->GetAt(i)) out.push_back(*path);
  }
  return out;
}

TEST(MultiSelectResult, FormsReadBackByTheSplitter) {
  // A single file is given by its full path, several by their common folder followed by names
  // relative to it, with two zeros at the end. The s suffix keeps the embedded zeros, where a
  // plain literal would be cut at the first. In the last case "/pics" is a common text but not a
  // common folder, so the folder is "/".
  const struct {
    std::vector<std::string> paths;
    std::string result;
  } cases[] = {
      {{"/pics/a.jpg"}, "/pics/a.jpg\0\0"s},
      {{"/pics/a.jpg", "/pics/b.png"}, "/pics\0a.jpg\0b.png\0\0"s},
      {{"/a.jpg", "/b.jpg"}, "/\0a.jpg\0b.jpg\0\0"s},
      {{"/pics/x/a.jpg", "/pics/y/b.jpg", "/pics/c.jpg"}, "/pics\0x/a.jpg\0y/b.jpg\0c.jpg\0\0"s},
      {{"/pics/a.jpg", "/pics2/b.jpg"}, "/\0pics/a.jpg\0pics2/b.jpg\0\0"s},  // no partial names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.front());
    EXPECT_EQ(MakeMultiSelectResult(c.paths), c.result);
    // Splitting the result again must give the same paths in the same order, which ties the two
    // functions to one form.
    EXPECT_EQ(Paths(SplitMultiSelectResult(c.result).get()), c.paths);
  }
  EXPECT_EQ(MakeMultiSelectResult({}), "");
  EXPECT_EQ(MakeMultiSelectResult({"a.jpg", "b.jpg"}), "");  // no folder to name
}

// Installs the standard dialog for the life of the object.
class ScopedStandardFileDialog {
 public:
  // The handler can be read only by setting another, so null is set for a moment to obtain the old
  // one before the standard dialog is installed.
  ScopedStandardFileDialog() : m_previous(SetOpenFileDialogHandler(nullptr)) { InstallStandardFileDialog(); }
  ~ScopedStandardFileDialog() { SetOpenFileDialogHandler(m_previous); }
  // A copy would put the previous handler back a second time, possibly over one installed since.
  ScopedStandardFileDialog(const ScopedStandardFileDialog&) = delete;
  ScopedStandardFileDialog& operator=(const ScopedStandardFileDialog&) = delete;

 private:
  OpenFileDialogHandler m_previous;
};

// The dialog's accept as the OK button calls it (protected in QFileDialog).
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

class StandardFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The canonical path has no symbolic links or dot parts, so it can be compared as text with
    // the folder and files the dialog reports.
    m_dir = std::filesystem::canonical(corvala::testing::MakeTempDir("file-dialog")).string();
    // The files must really exist, since the dialog's existing-file modes do not accept a missing
    // name. Each stream closes at the end of its statement.
    for (const char* name : {"a.jpg", "b.png", "c.jpg"}) std::ofstream(Path(name)) << "x";
  }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  // As a member it is built before SetUp and destroyed after TearDown, so the handler stays
  // installed for the whole test.
  ScopedStandardFileDialog m_installed;
  std::string m_dir;
};

TEST_F(StandardFileDialogTest, SeveralChosenFilesComeBackAsFullPaths) {
  QStringList filters;
  QString folder;
  // Starts at a mode the test does not expect, so the check below cannot pass on a value the
  // driver never wrote.
  QFileDialog::FileMode mode = QFileDialog::Directory;
  // The driver has to exist before the dialog is shown: ShowOpenFileDialog blocks until this
  // callback accepts or rejects it.
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    folder = dialog.directory().absolutePath();
    mode = dialog.fileMode();
    // Several names are given in quotes with spaces between them, as typed into the dialog's name
    // field.
    dialog.selectFile("\"b.png\" \"a.jpg\"");
    Accept(dialog);
  });
  auto list = ShowOpenFileDialog(nullptr, m_dir.c_str(), "Pictures", {"jpg", "png"}, 5);
  ASSERT_TRUE(driver.Acted());
  std::vector<std::string> paths = Paths(list.get());
  // Sorted because the order in which the dialog returns the files is not what is tested.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("a.jpg"), Path("b.png")}));
  EXPECT_EQ(filters, (QStringList{"Pictures (*.jpg *.png)", "*.jpg (*.jpg)", "*.png (*.png)"}));
  EXPECT_EQ(folder.toStdString(), m_dir);
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
}

TEST_F(StandardFileDialogTest, OneFileWantedIsASingleSelection) {
  QFileDialog::FileMode mode = QFileDialog::Directory;
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    mode = dialog.fileMode();
    dialog.selectFile("c.jpg");
    Accept(dialog);
  });
  auto list = ShowOpenFileDialog(nullptr, m_dir.c_str(), nullptr, {"jpg"}, 1);
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(Paths(list.get()), std::vector<std::string>{Path("c.jpg")});
}

TEST_F(StandardFileDialogTest, CancelGivesNoList) {
  ModalDriver<QFileDialog> driver([](QFileDialog& dialog) {
    // A file is selected before the reject, so the null result comes from cancelling and not from
    // an empty selection.
    dialog.selectFile("a.jpg");
    dialog.reject();
  });
  EXPECT_EQ(ShowOpenFileDialog(nullptr, m_dir.c_str(), "Pictures", {"jpg"}, 5), nullptr);
  ASSERT_TRUE(driver.Acted());
}

}  // namespace
