#include "app/frame/skin_package_check.h"

#include "skin/package/wui_package.h"

namespace {

constexpr const char* kStartChecked[] = {
    // The album strip and the library modules' right pane, tool bar and
    // split bars, the standard scroll bars (made with the main window and
    // the first module's panes).
    "main", "Right1", "PictureTool", "Split1", "Split2", "ScrollBars",
    // The other modules' panes, made on their first switch.
    "DataLeft", "DataRight", "InternetLeft", "InternetRight", "InternetDownload", "DeviceLeft", "DeviceRight",
    // The library browser: the tag strip, the search panel, the scan
    // progress panel, the music bar.
    "TagContr", "Search", "ScanShow", "AudioBar",
    // The start-up wizard.
    "WizardFirst", "WizardSecond",
    // Task mode: the collection container, its task panel and pages.
    "CollectionCommonTitle", "CollectionCommon", "CollectionSplit", "BurnManagerWnd", "ExportBkWnd", "TaskPage",
    // The movie editor, its tabs and the DVD output step.
    "CreateDVD", "ProjectSetting", "MusicSetting", "TransEffectSetting", "TextSetting", "CreateDVDMenu",
    // The print window.
    "Print", "PrintSingle", "PrintContact", "PrintArt", "ArtAlbumControl",
    // The web album view.
    "WebPage",
    // The picture and video pages, full screen, and the picture editor.
    "PreviewPicture", "PictureBrowseTool", "PictureEnjoyTool", "PreviewPictureFullScreen", "PreviewVideo",
    "PreviewVideoFullScreen", "ImageEdit", "Brightness", "Saturation", "BlurSharpen", "Crop", "Resize", "RedEye",
    "ImgEffects",
    // The Capture module's device windows.
    "DeviceCamera_Tervel", "HorSplit", "DeviceAudio", "DeviceDV", "DeviceTV", "DeviceDVD", "DeviceDVDFullScreen",
    "DeviceDVDTitlePane",
    // The write pages of the disc tasks and their tabs.
    "CreateAudioCD", "CreateMP3", "CreateWMA", "CreateDataCD", "CreateEnhance", "CreateMixModeCD", "CreateMPV",
    "CreateHighMAT", "CreateBootableCD", "CreateAudioCDGeneral", "CreateMP3General", "CreateWMAGeneral",
    "CreateDataCDGeneral", "CreateEnhanceGeneral", "CreateMixModeCDGeneral", "CreateMPVGeneral", "CreateHighMATGeneral",
    "CreateBootableCDGeneral", "CreateMPVFileSystem", "CreateMP3FileSystem", "CreateDataCDFileSystem",
    "CreateBootableCDFileSystem", "CreateWMAFileSystem", "CreateEnhanceFileSystem", "CreateMixModeCDFileSystem",
    "CreateMP3Date", "CreateDataCDDate", "CreateBootableCDDate", "CreateWMADate", "CreateEnhanceDate",
    "CreateMixModeCDDate", "CreateAudioCDAudio", "CreateEnhanceAudio", "CreateMixModeCDAudio", "CreateMPVFileInfo",
    "CreateHighMATFileInfo", "CreateHighMATSlideShow",
};

}  // namespace

std::span<const char* const> GetStartCheckedSkinPackages() { return kStartChecked; }

bool CheckStartCheckedSkinPackages(std::string* failure) {
  for (const char* section : kStartChecked) {
    const std::string file = std::string(section) + ".WUI";
    std::string reason;
    if (CheckWuiPackageFile(ResolveSkinFilePath(file), &reason)) continue;
    if (failure) *failure = file + ": " + reason;
    return false;
  }
  return true;
}
