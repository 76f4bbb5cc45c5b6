/*
 * Holds, as compile-time data, the names that code looks up in the skin, so that one walk over an
 * array can check a skin against the code. Each row pairs a section with a record in it, or a null
 * section with a picture, and its kind tells how the name is looked up and how many files it
 * stands for. The kinds, the row type and the name constants must come before the table, whose
 * initializer uses them, and the count must follow it. Nothing here changes at run time, so
 * reading it needs no set-up or lock.
 */
#pragma once
// What the program asks of its skin: every section record and skin picture
// file that built code looks up by name, in one table. The skin tests walk
// this table against the packed default skin (bin/UI), so a name that the
// code asks for and the skin lacks fails the tests.
//
// When code starts to ask for a section, record or picture, add it here
// (and use the constant below in the code where one exists), then add it to
// the skin sources in resources/skin.

#include <cstddef>

// Kinds of request: the record kinds of a package, and picture files of the
// skin folder.
enum SkinRequestKind : int {
  // A row has no field for the group, so it does not say which group of the section holds the
  // button. Being 0, this is also the kind that a row gets when its third value is left out, since
  // the language zero-fills missing members: a row written as {"Crop", "Free"} would compile and
  // ask for a button.
  kSkinRequestButton = 0,       // a button record inside a group of the section
  // The value 1 has no name in this enum, so the kinds are not a dense range and cannot serve as
  // an index into a short array. The numbers are written out one by one, so a new kind must not be
  // slipped in by letting the compiler count.
  kSkinRequestScrollBar = 2,    // a scroll bar record inside a group
  // Asking for a group says nothing about what it holds, so records that code needs have rows of
  // their own: AudioBar lists the group Control and, beside it, the button Stop and the scroll bar
  // Scroll_Play. Where section and group share a name, as in TagContr, the two equal strings are
  // still two different keys.
  kSkinRequestGroup = 3,        // a top-level group record
  // The kind decides, not the spelling of the name. Many of these records start with Rect_, but
  // PreviewRect, ImgViewRect and the colour records Face and Border are asked for as rectangles
  // too.
  kSkinRequestRect = 4,         // a rectangle record (top level or in a group)
  // Stands for kinds 3 and 4 at once, so a check has to accept either and cannot simply compare
  // this number with a record's own kind. Three rows of the main frame use it: TaskRect, MediaRect
  // and TreeRect. The same names elsewhere are stricter: MediaRect in Right1 and TreeRect in
  // DataLeft must be rectangles.
  kSkinRequestRectOrGroup = 5,  // either: what FindRect answers for
  // Picture kinds start at 100, well clear of the record kinds 0 to 5, and the rows that use them
  // have a null section, so either test splits the table in the same way. One row stands for one
  // file: tree_plus asks for tree_plus.UI. In effect_normal and effect_highlight the state word is
  // part of the name, not a suffix added by the kind.
  kSkinRequestBmpPicture = 100,  // <name>.UI (BMP)
  // The ending is part of the request: TagBitmap129 means TagBitmap129.pn, and a TagBitmap129.UI
  // in the skin folder would not meet it. Changing a picture from BMP to PNG therefore means
  // changing the row's kind as well as the file.
  kSkinRequestPngPicture = 101,  // <name>.pn (PNG with alpha)
  // One row stands for four files: BtnPicture asks for BtnPicture_normal.UI,
  // BtnPicture_highlight.UI, BtnPicture_down.UI and BtnPicture_disable.UI. A set that lacks a
  // state does not fit this kind. The combobox_back pictures, which have no disable row, are
  // listed as three single BMP pictures instead.
  kSkinRequestBmpButton = 102,   // <name>_normal/_highlight/_down/_disable.UI
  // A base name may be asked for both here and as kSkinRequestBmpButton. BtnInternet has a row of
  // each kind, which together stand for eight files, from BtnInternet_normal.UI to
  // BtnInternet_disable.pn. Dropping one of the two rows as a duplicate would take four files out
  // of the check.
  kSkinRequestPngButton = 103,   // the same names ending in .pn
  // JPEG has no alpha channel, so transparency has to come from a second file with a row of its
  // own: artAlbumThumbnail.jp goes with artAlbumThumbnail_mask.jp. Adding such a picture without
  // its mask row leaves the mask unchecked.
  kSkinRequestJpegPicture = 104,  // <name>.jp (JPEG)
  // Nothing may be appended to these names: Icon_Webpage.ui is already the whole file name, and
  // treating it as a plain BMP picture would ask for Icon_Webpage.ui.UI. The format follows from
  // the ending, so the .ui icons in the table count as BMP.
  kSkinRequestPictureFile = 105,  // the file named in full (BMP unless .pn or .jp)
};

// A plain aggregate without a constructor, which lets the table fill it by position and be a
// compile-time constant. The first two members have the same type, so swapping them, here or in a
// row, still compiles and shows only as a failed lookup. A row owns nothing: in the table both
// pointers refer to strings that live as long as the program.
struct SkinRequest {
  // Test for null before comparing or printing it, since handing a null pointer to strcmp or to a
  // std::string constructor is undefined behaviour. In the table null goes with kinds from 100 up
  // and a real section with kinds 0 to 5, and a new row has to keep the two in step.
  const char* section;  // the package's section; null for picture files
  // Compare it as text, not by pointer, because a literal and a constant with the same letters may
  // be different objects. For the button picture kinds it is the base name before the state
  // suffix, and for kSkinRequestPictureFile it includes the extension. It is not unique alone:
  // Delete is a button in many sections.
  const char* name;     // record name, or picture name without extension
  // An int, so the enumerators convert to it without a cast, but the compiler also takes any other
  // number. A wrong value is not caught at build time, so code that switches on the kind needs a
  // branch for values it does not know.
  int kind;             // SkinRequestKind
};

// Sections and picture names used by code.
inline constexpr const char kMainFrameSection[] = "main_tervel";
// These constants are arrays with static storage, so their addresses can go into a constexpr
// table. Because they are inline, all source files that include them share one object. Their
// sizeof counts the closing zero: 16 for the 15 characters here, so use strlen or subtract one for
// the length.
inline constexpr const char kProgressNormalPicture[] = "progress_normal";
// Has its own row as a single picture. Asking for the base name "progress" as a button set instead
// would also demand progress_down.UI and progress_disable.UI, which the table does not ask for.
inline constexpr const char kProgressHighlightPicture[] = "progress_highlight";
// Asked for as a PNG picture, so the file is main_corner01.pn. The table uses it for the window's
// shape, and of the single-picture kinds it is the PNG one that promises alpha.
inline constexpr const char kMainCornerLeftPicture[] = "main_corner01";
// Only the constants tell left from right; the file names differ by a number alone. If the two
// strings were exchanged, both files would still be found, so a check that merely looks for the
// names would pass while the corners were drawn on the wrong sides.
inline constexpr const char kMainCornerRightPicture[] = "main_corner02";
// A base name and not a file: its row is a button set, so it becomes combo_normal.UI,
// combo_highlight.UI, combo_down.UI and combo_disable.UI. The table also lists "combobox", a
// separate set for the task panel's combos, so the two names must not be merged.
inline constexpr const char kComboPicture[] = "combo";
// One BMP file, menubar_back.UI. The part after the underscore is plain text of the name, not a
// state suffix like those that the button kinds add.
inline constexpr const char kMenuBarBackgroundPicture[] = "menubar_back";
// The same text also names a group inside the main frame's section, where the table writes it as a
// literal. One is a section and the other a record of main_tervel, so renaming the section here
// must leave that row as it is.
inline constexpr const char kSplitVerticalSection[] = "Split1";
// Has the same group name as Split1, so the two bars are told apart by section alone. Both
// sections need a SplitBar group of their own; a skin that has it in just one meets only one of
// the two rows.
inline constexpr const char kSplitHorizontalSection[] = "Split2";
// Paired in the table with the two sections above. CollectionSplit has a group with this name too,
// but its row spells the name as a literal, so a change here does not reach it.
inline constexpr const char kSplitBarGroup[] = "SplitBar";
// The web camera window's bar between its preview and its picture strip.
inline constexpr const char kHorSplitSection[] = "HorSplit";
// The pairing matters, because this section does not use the group name of the other two split
// sections: looking for SplitBar in HorSplit asks for something the table does not list. CreateDVD
// also has a group called Split, written as a literal and not tied to this constant.
inline constexpr const char kHorSplitGroup[] = "Split";
// The bars here are models for the look of scroll bars on pages, so editing their records in the
// skin can change pages whose own sections are untouched. Page sections still list scroll bars
// under their own names, such as Scroll_Play in AudioBar, and those are separate requests.
inline constexpr const char kScrollBarSection[] = "ScrollBars";
// Has its own row beside those of the two bars, so a missing group can be told apart from a group
// that is there but lacks a bar.
inline constexpr const char kScrollBarGroup[] = "Bars";
// Its row asks for a scroll bar record. A button or rectangle of the same name in the section
// would not be what the row describes, so the record's kind in the skin has to match as well as
// its name.
inline constexpr const char kHorizontalScrollBar[] = "HScroll";
// Checked apart from the horizontal bar. Finding one says nothing about the other, so code that
// needs both has to look up both.
inline constexpr const char kVerticalScrollBar[] = "VScroll";
// A single file, MenuChecked.UI, without state variants. Lists and menus share it, so replacing
// the picture changes the mark in both.
inline constexpr const char kCheckMarkPicture[] = "MenuChecked";
// Eleven rows use this section: three groups, six rectangles and two buttons. They all take it
// from this constant, so a new section name needs one edit here and one in the skin, while the
// record names are literals in the rows and must be changed there.
inline constexpr const char kScanShowSection[] = "ScanShow";
// Each wizard page has a section of its own, and some record names occur in both: Info, Rect_Title
// and Cancel. The name alone is therefore not enough, and a lookup with the wrong page's section
// would succeed with the wrong record. Next is listed for this page only.
inline constexpr const char kWizardFirstSection[] = "WizardFirst";
// Back and Finish are listed for this page and not for the first. Its three scan choices,
// ScanOnce, ScanMonitor and DontScan, are three button records, so each can be missing from a skin
// on its own and each needs its row.
inline constexpr const char kWizardSecondSection[] = "WizardSecond";
// Covers only the layout of the menus: the groups InfoArea and BtnArea and the rectangle
// Rect_Info. The item button and the icons are picture files outside this section, TaskMenuBtn as
// a four-state set and the Icon_ files named in full, so a new icon needs a picture row and not
// another record here.
inline constexpr const char kTaskMenuSection[] = "TaskMenu";
// The scan-state pictures of the import folder tree, by raw state.
inline constexpr const char kFolderStateRemovePicture[] = "remove";
// The capital letter inside is part of the name and gives scanOnce.UI. The wizard's ScanOnce, with
// a capital S, is something else: a button record in a section, not a picture file.
inline constexpr const char kFolderStateScanOncePicture[] = "scanOnce";
// Gives watch.UI. The three plain states and their three part_ forms are six files in all, and a
// new state would need a constant and a row for each picture it uses.
inline constexpr const char kFolderStateWatchPicture[] = "watch";
// The part_ names repeat the plain state's name after the prefix, so part_remove goes with remove.
// That holds in the strings alone: nothing here builds one from the other, so renaming a plain
// picture does not rename its partner.
inline constexpr const char kFolderStatePartRemovePicture[] = "part_remove";
// Keeps the inner capital of scanOnce after the prefix, which gives part_scanOnce.UI. Writing it
// all in small letters would break the match with the plain name wherever case counts.
inline constexpr const char kFolderStatePartScanOncePicture[] = "part_scanOnce";
// These constants carry names and no state numbers, so the step from a raw state to a picture
// belongs to the code that uses them. Reordering the six lines changes no mapping here.
inline constexpr const char kFolderStatePartWatchPicture[] = "part_watch";
// The colours of dialogs and standard controls (skin/pages/skin_colours.h).
inline constexpr const char kColoursSection[] = "Colours";
// Asked for as a rectangle record, although the section is about colours; there is no separate
// kind for a colour. A further colour therefore needs a rectangle record in the skin and a row of
// kind kSkinRequestRect.
inline constexpr const char kColoursFace[] = "Face";
// Has a row separate from Face, so a skin with only one of the two colours meets one request and
// fails the other.
inline constexpr const char kColoursBorder[] = "Border";

// There is no closing row, so a walk has to stop at kSkinRequestCount. Rows stand together by
// window and are not sorted, so finding a name takes a walk from the start and not a binary
// search. Section, name and kind make up the key together: BtnInternet appears once as a BMP set
// and once as a PNG set. The compiler takes the array's length from the rows, so adding one needs
// no size to be updated.
inline constexpr SkinRequest kSkinRequests[] = {
    // The colours of dialogs and standard controls.
    {kColoursSection, kColoursFace, kSkinRequestRect},
    {kColoursSection, kColoursBorder, kSkinRequestRect},

    // The progress window's bar pictures.
    {nullptr, kProgressNormalPicture, kSkinRequestBmpPicture},
    {nullptr, kProgressHighlightPicture, kSkinRequestBmpPicture},

    // The main frame: its control table and the window shape's corners.
    {kMainFrameSection, "Top", kSkinRequestGroup},
    {kMainFrameSection, "Minimize", kSkinRequestButton},
    {kMainFrameSection, "Maximize", kSkinRequestButton},
    {kMainFrameSection, "Close", kSkinRequestButton},
    {kMainFrameSection, "Logo", kSkinRequestButton},
    {kMainFrameSection, "MenuArea", kSkinRequestGroup},
    {kMainFrameSection, "TabArea", kSkinRequestGroup},
    {kMainFrameSection, "Margin1", kSkinRequestGroup},
    {kMainFrameSection, "Margin2", kSkinRequestGroup},
    {kMainFrameSection, "TaskBottom", kSkinRequestGroup},
    {kMainFrameSection, "TaskRect", kSkinRequestRectOrGroup},
    {kMainFrameSection, "MediaRect", kSkinRequestRectOrGroup},
    {kMainFrameSection, "TaskTop", kSkinRequestGroup},
    {kMainFrameSection, "Split1", kSkinRequestGroup},
    {kMainFrameSection, "TaskArea", kSkinRequestGroup},
    {kMainFrameSection, "LeftTree", kSkinRequestGroup},
    {kMainFrameSection, "LeftMargin", kSkinRequestGroup},
    {kMainFrameSection, "TreeRect", kSkinRequestRectOrGroup},
    {kMainFrameSection, "Album", kSkinRequestButton},
    {kMainFrameSection, "Tag", kSkinRequestButton},
    {nullptr, "BtnPicture", kSkinRequestBmpButton},
    {nullptr, "BtnVideo", kSkinRequestBmpButton},
    {nullptr, "BtnMusic", kSkinRequestBmpButton},
    {nullptr, "BtnDocument", kSkinRequestBmpButton},
    {nullptr, "BtnData", kSkinRequestBmpButton},
    {nullptr, "BtnInternet", kSkinRequestBmpButton},
    {nullptr, "BtnDevice", kSkinRequestBmpButton},
    {nullptr, kMainCornerLeftPicture, kSkinRequestPngPicture},
    {nullptr, kMainCornerRightPicture, kSkinRequestPngPicture},

    // The pages of module panes (each a group of its section's name) and
    // the picture of their ShowLeft button.
    {"Right1", "Right1", kSkinRequestGroup},
    {"Right1", "MediaRect", kSkinRequestRect},
    {"PictureTool", "Tool", kSkinRequestGroup},
    {"PictureTool", "Search", kSkinRequestButton},
    {"PictureTool", "Edit", kSkinRequestButton},
    {"PictureTool", "SelectAll", kSkinRequestButton},
    {"PictureTool", "Layout", kSkinRequestButton},
    {"PictureTool", "Sort", kSkinRequestButton},
    {"PictureTool", "Delete", kSkinRequestButton},
    {"PictureTool", "ZoomIn", kSkinRequestButton},
    {"PictureTool", "ZoomOut", kSkinRequestButton},
    // The picture viewers: the preview page, its two tool bars and the
    // full-screen tool window.
    {"PreviewPicture", "Top", kSkinRequestGroup},
    {"PreviewPicture", "Back", kSkinRequestButton},
    {"PreviewPicture", "FullScreen", kSkinRequestButton},
    {"PreviewPicture", "Edit", kSkinRequestButton},
    {"PreviewPicture", "Delete", kSkinRequestButton},
    {"PreviewPicture", "PreviewRect", kSkinRequestRect},
    {"PreviewPicture", "ControlPanel", kSkinRequestGroup},
    {"PreviewPicture", "Rect_Thumb", kSkinRequestRect},
    {"PreviewPicture", "Rect_Panel", kSkinRequestRect},
    {"PreviewPicture", "SlideShow", kSkinRequestButton},
    {"PreviewPicture", "Scroll_ThumbnailView", kSkinRequestScrollBar},
    {"PictureBrowseTool", "Tool", kSkinRequestGroup},
    {"PictureBrowseTool", "Prev", kSkinRequestButton},
    {"PictureBrowseTool", "Next", kSkinRequestButton},
    {"PictureBrowseTool", "RotateLeft", kSkinRequestButton},
    {"PictureBrowseTool", "RotateRight", kSkinRequestButton},
    {"PictureBrowseTool", "ZoomOut", kSkinRequestButton},
    {"PictureBrowseTool", "ZoomIn", kSkinRequestButton},
    {"PictureBrowseTool", "FitIn", kSkinRequestButton},
    {"PictureBrowseTool", "ActualSize", kSkinRequestButton},
    {"PictureEnjoyTool", "Tool", kSkinRequestGroup},
    {"PictureEnjoyTool", "Setting", kSkinRequestButton},
    {"PictureEnjoyTool", "DecTime", kSkinRequestButton},
    {"PictureEnjoyTool", "IncTime", kSkinRequestButton},
    {"PictureEnjoyTool", "EffectSwitch", kSkinRequestButton},
    {"PreviewPictureFullScreen", "Tool", kSkinRequestGroup},
    {"PreviewPictureFullScreen", "Back", kSkinRequestButton},
    {"PreviewPictureFullScreen", "SlideShow", kSkinRequestButton},
    {"PreviewPictureFullScreen", "Rect_Thumb", kSkinRequestRect},
    {"PreviewPictureFullScreen", "Rect_Panel", kSkinRequestRect},
    {"PreviewPictureFullScreen", "Scroll_ThumbnailView", kSkinRequestScrollBar},
    // The music bar of the media pane.
    {"AudioBar", "Control", kSkinRequestGroup},
    {"AudioBar", "Rect_Time", kSkinRequestRect},
    {"AudioBar", "Scroll_Play", kSkinRequestScrollBar},
    {"AudioBar", "Audio", kSkinRequestButton},
    {"AudioBar", "PreviewAudioPlayPause", kSkinRequestButton},
    {"AudioBar", "Stop", kSkinRequestButton},
    {"AudioBar", "GoTop", kSkinRequestButton},
    {"AudioBar", "GoEnd", kSkinRequestButton},
    {"AudioBar", "Rect_Title", kSkinRequestRect},
    {"AudioBar", "Scroll_AudioControl", kSkinRequestScrollBar},
    {"AudioBar", "PreviewRect", kSkinRequestRect},
    // The video page and its full-screen tool window.
    {"PreviewVideo", "Top", kSkinRequestGroup},
    {"PreviewVideo", "Back", kSkinRequestButton},
    {"PreviewVideo", "FullScreen", kSkinRequestButton},
    {"PreviewVideo", "Delete", kSkinRequestButton},
    {"PreviewVideo", "Rect_Title", kSkinRequestRect},
    {"PreviewVideo", "PreviewRect", kSkinRequestRect},
    {"PreviewVideo", "ControlPanel", kSkinRequestGroup},
    {"PreviewVideo", "PreviewVideoPlayPause", kSkinRequestButton},
    {"PreviewVideo", "Stop", kSkinRequestButton},
    {"PreviewVideo", "GoTop", kSkinRequestButton},
    {"PreviewVideo", "GoEnd", kSkinRequestButton},
    {"PreviewVideo", "Backward", kSkinRequestButton},
    {"PreviewVideo", "Forward", kSkinRequestButton},
    {"PreviewVideo", "KeyFrame", kSkinRequestButton},
    {"PreviewVideo", "SnapShot", kSkinRequestButton},
    {"PreviewVideo", "SceneBreak", kSkinRequestButton},
    {"PreviewVideo", "SceneMerge", kSkinRequestButton},
    {"PreviewVideo", "PreviewVideoAudio", kSkinRequestButton},
    {"PreviewVideo", "Scroll_Position", kSkinRequestScrollBar},
    {"PreviewVideo", "Scroll_Volume", kSkinRequestScrollBar},
    {"PreviewVideo", "Rect_Thumb", kSkinRequestRect},
    {"PreviewVideo", "Scroll_ThumbnailView", kSkinRequestScrollBar},
    {"PreviewVideo", "Rect_Time", kSkinRequestRect},
    {"PreviewVideoFullScreen", "Tool", kSkinRequestGroup},
    {"PreviewVideoFullScreen", "Back", kSkinRequestButton},
    {"PreviewVideoFullScreen", "PreviewVideoPlayPause", kSkinRequestButton},
    {"PreviewVideoFullScreen", "Stop", kSkinRequestButton},
    {"PreviewVideoFullScreen", "GoTop", kSkinRequestButton},
    {"PreviewVideoFullScreen", "GoEnd", kSkinRequestButton},
    {"PreviewVideoFullScreen", "Backward", kSkinRequestButton},
    {"PreviewVideoFullScreen", "Forward", kSkinRequestButton},
    {"PreviewVideoFullScreen", "KeyFrame", kSkinRequestButton},
    {"PreviewVideoFullScreen", "SnapShot", kSkinRequestButton},
    {"PreviewVideoFullScreen", "SceneBreak", kSkinRequestButton},
    {"PreviewVideoFullScreen", "SceneMerge", kSkinRequestButton},
    {"PreviewVideoFullScreen", "PreviewVideoAudio", kSkinRequestButton},
    {"PreviewVideoFullScreen", "Scroll_Position", kSkinRequestScrollBar},
    {"PreviewVideoFullScreen", "Scroll_Volume", kSkinRequestScrollBar},
    {"PreviewVideoFullScreen", "Rect_Thumb", kSkinRequestRect},
    {"PreviewVideoFullScreen", "Scroll_ThumbnailView", kSkinRequestScrollBar},
    {"PreviewVideoFullScreen", "Rect_Time", kSkinRequestRect},
    // The picture editor: its page and the seven tool panels.
    {"ImageEdit", "Top", kSkinRequestGroup},
    {"ImageEdit", "Back", kSkinRequestButton},
    {"ImageEdit", "Preview", kSkinRequestButton},
    {"ImageEdit", "Delete", kSkinRequestButton},
    {"ImageEdit", "LeftMargin", kSkinRequestGroup},
    {"ImageEdit", "EditOpArea", kSkinRequestGroup},
    {"ImageEdit", "BrightContrast", kSkinRequestButton},
    {"ImageEdit", "HueSaturation", kSkinRequestButton},
    {"ImageEdit", "Crop", kSkinRequestButton},
    {"ImageEdit", "Resize", kSkinRequestButton},
    {"ImageEdit", "BlurSaturation", kSkinRequestButton},
    {"ImageEdit", "RedEye", kSkinRequestButton},
    {"ImageEdit", "Effects", kSkinRequestButton},
    {"ImageEdit", "Rect_Panel", kSkinRequestRect},
    {"ImageEdit", "Save", kSkinRequestButton},
    {"ImageEdit", "Cancel", kSkinRequestButton},
    {"ImageEdit", "Bottom", kSkinRequestGroup},
    {"ImageEdit", "Rect_Tool", kSkinRequestRect},
    {"ImageEdit", "Rect_Thumb", kSkinRequestRect},
    {"ImageEdit", "SlideShow", kSkinRequestButton},
    {"ImageEdit", "Scroll_ThumbnailView", kSkinRequestScrollBar},
    {"ImageEdit", "ImgViewRect", kSkinRequestRect},
    {"Brightness", "Tool", kSkinRequestGroup},
    {"Brightness", "Rect_Brightness", kSkinRequestRect},
    {"Brightness", "Rect_BrightValue", kSkinRequestRect},
    {"Brightness", "Rect_Contrast", kSkinRequestRect},
    {"Brightness", "Rect_ContrastValue", kSkinRequestRect},
    {"Brightness", "Scroll_Bright", kSkinRequestScrollBar},
    {"Brightness", "Scroll_Contrast", kSkinRequestScrollBar},
    {"Brightness", "Apply", kSkinRequestButton},
    {"Saturation", "Tool", kSkinRequestGroup},
    {"Saturation", "Rect_Saturation", kSkinRequestRect},
    {"Saturation", "Rect_SatuValue", kSkinRequestRect},
    {"Saturation", "Scroll_Saturation", kSkinRequestScrollBar},
    {"Saturation", "Apply", kSkinRequestButton},
    {"BlurSharpen", "Tool", kSkinRequestGroup},
    {"BlurSharpen", "Rect_Blur", kSkinRequestRect},
    {"BlurSharpen", "Rect_BlurValue", kSkinRequestRect},
    {"BlurSharpen", "Scroll_Blur", kSkinRequestScrollBar},
    {"BlurSharpen", "Apply", kSkinRequestButton},
    {"Crop", "Tool", kSkinRequestGroup},
    {"Crop", "Rect_Crop", kSkinRequestRect},
    {"Crop", "Free", kSkinRequestButton},
    {"Crop", "35x5", kSkinRequestButton},
    {"Crop", "4x3", kSkinRequestButton},
    {"Crop", "4x6", kSkinRequestButton},
    {"Crop", "5x7", kSkinRequestButton},
    {"Crop", "6x8", kSkinRequestButton},
    {"Crop", "10x8", kSkinRequestButton},
    {"Crop", "12x10", kSkinRequestButton},
    {"Crop", "Apply", kSkinRequestButton},
    {"Resize", "Tool", kSkinRequestGroup},
    {"Resize", "Rect_Resize", kSkinRequestRect},
    {"Resize", "Rect_EditWidth", kSkinRequestRect},
    {"Resize", "Rect_EditHeight", kSkinRequestRect},
    {"Resize", "Manual", kSkinRequestButton},
    {"Resize", "640x480", kSkinRequestButton},
    {"Resize", "800x600", kSkinRequestButton},
    {"Resize", "1024x768", kSkinRequestButton},
    {"Resize", "Apply", kSkinRequestButton},
    {"RedEye", "Tool", kSkinRequestGroup},
    {"RedEye", "Rect_RedEye", kSkinRequestRect},
    {"RedEye", "Rect_RedEyeInfo", kSkinRequestRect},
    {"RedEye", "Apply", kSkinRequestButton},
    {"ImgEffects", "Tool", kSkinRequestGroup},
    {"ImgEffects", "Rect_Effects", kSkinRequestRect},
    {"ImgEffects", "Gray", kSkinRequestButton},
    {"ImgEffects", "Equalization", kSkinRequestButton},
    {"ImgEffects", "Sepia", kSkinRequestButton},
    {"ImgEffects", "Negative", kSkinRequestButton},
    {"ImgEffects", "OilPaint", kSkinRequestButton},
    {"ImgEffects", "Emboss", kSkinRequestButton},
    {"ImgEffects", "Apply", kSkinRequestButton},
    // The print window and its panels.
    {"Print", "ToolBar", kSkinRequestGroup},
    {"Print", "Rect_Info", kSkinRequestRect},
    {"Print", "Rect_ArtTool", kSkinRequestRect},
    {"Print", "SettingPanel", kSkinRequestGroup},
    {"Print", "Rect_Printer", kSkinRequestRect},
    {"Print", "Rect_PrinterCombo", kSkinRequestRect},
    {"Print", "Option", kSkinRequestButton},
    {"Print", "Rect_Direction", kSkinRequestRect},
    {"Print", "Portrait", kSkinRequestButton},
    {"Print", "Landscape", kSkinRequestButton},
    {"Print", "Rect_Copies", kSkinRequestRect},
    {"Print", "Rect_CopiesEditor", kSkinRequestRect},
    {"Print", "CopyAdd", kSkinRequestButton},
    {"Print", "CopyMinus", kSkinRequestButton},
    {"Print", "LeftMargin", kSkinRequestGroup},
    {"Print", "RightMargin", kSkinRequestGroup},
    {"Print", "SettingPanel2", kSkinRequestGroup},
    {"Print", "Rect_Layout", kSkinRequestRect},
    {"Print", "Single", kSkinRequestButton},
    {"Print", "Contact", kSkinRequestButton},
    {"Print", "ArtAlbum", kSkinRequestButton},
    {"Print", "Rect_SizeSettingWnd", kSkinRequestRect},
    {"Print", "CropToMatch", kSkinRequestButton},
    {"Print", "Rect_NumberPerImage", kSkinRequestRect},
    {"Print", "Rect_PerImageEditor", kSkinRequestRect},
    {"Print", "NumberAdd", kSkinRequestButton},
    {"Print", "NumberMinus", kSkinRequestButton},
    {"Print", "ShowInfo", kSkinRequestButton},
    {"Print", "Bottom", kSkinRequestGroup},
    {"Print", "Back", kSkinRequestButton},
    {"Print", "Print", kSkinRequestButton},
    {"Print", "Cancel", kSkinRequestButton},
    {"Print", "PreviewRect", kSkinRequestRect},
    {"PrintSingle", "Setting", kSkinRequestGroup},
    {"PrintSingle", "Rect_Title", kSkinRequestRect},
    {"PrintSingle", "21x28", kSkinRequestButton},
    {"PrintSingle", "5x7", kSkinRequestButton},
    {"PrintSingle", "35x5", kSkinRequestButton},
    {"PrintSingle", "8x10", kSkinRequestButton},
    {"PrintSingle", "4x6", kSkinRequestButton},
    {"PrintSingle", "Customize", kSkinRequestButton},
    {"PrintSingle", "FitToPage", kSkinRequestButton},
    {"PrintContact", "Setting", kSkinRequestGroup},
    {"PrintContact", "Rect_Title", kSkinRequestRect},
    {"PrintContact", "21x28", kSkinRequestButton},
    {"PrintContact", "5x7", kSkinRequestButton},
    {"PrintContact", "35x5", kSkinRequestButton},
    {"PrintContact", "8x10", kSkinRequestButton},
    {"PrintContact", "4x6", kSkinRequestButton},
    {"PrintContact", "Customize", kSkinRequestButton},
    {"PrintArt", "Setting", kSkinRequestGroup},
    {"PrintArt", "Rect_Title", kSkinRequestRect},
    {"PrintArt", "Rect_Info", kSkinRequestRect},
    {"ArtAlbumControl", "Control", kSkinRequestGroup},
    {"ArtAlbumControl", "SelectTemplate", kSkinRequestButton},
    {"ArtAlbumControl", "SelectFrame", kSkinRequestButton},
    {"ArtAlbumControl", "Delete", kSkinRequestButton},
    {"DataLeft", "Top", kSkinRequestGroup},
    {"DataLeft", "CloseLeftTree", kSkinRequestButton},
    {"DataLeft", "LeftMargin", kSkinRequestGroup},
    {"DataLeft", "RightMargin", kSkinRequestGroup},
    {"DataLeft", "TreeRect", kSkinRequestRect},
    {"DataRight", "Top", kSkinRequestGroup},
    {"DataRight", "Backward", kSkinRequestButton},
    {"DataRight", "Forward", kSkinRequestButton},
    {"DataRight", "Up", kSkinRequestButton},
    {"DataRight", "LeftMargin", kSkinRequestGroup},
    {"DataRight", "RightMargin", kSkinRequestGroup},
    {"DataRight", "TreeRect", kSkinRequestRect},
    {"InternetLeft", "InternetLeft", kSkinRequestGroup},
    {"InternetRight", "InternetRight", kSkinRequestGroup},
    {"DeviceLeft", "DeviceLeft", kSkinRequestGroup},
    {"DeviceRight", "DeviceRight", kSkinRequestGroup},
    // The media pane's search panel.
    {"Search", "Search", kSkinRequestGroup},
    {"Search", "Close", kSkinRequestButton},
    {"Search", "SearchByText", kSkinRequestButton},
    {"Search", "SearchByPic", kSkinRequestButton},
    {"Search", "DoSearch", kSkinRequestButton},
    {"Search", "Clear", kSkinRequestButton},
    {"Search", "Rect_Icon", kSkinRequestRect},
    {"Search", "Rect_Title", kSkinRequestRect},
    {"Search", "Rect_Input", kSkinRequestRect},
    {nullptr, "search_drag", kSkinRequestBmpPicture},
    {nullptr, "MediaSearch", kSkinRequestBmpPicture},
    {nullptr, "arrow_right", kSkinRequestBmpButton},
    {nullptr, "ShowLeft", kSkinRequestBmpButton},

    // The step buttons of the storyboard clip dialogs' time edits.
    {nullptr, "btnAdd", kSkinRequestBmpButton},
    {nullptr, "btnReduce", kSkinRequestBmpButton},

    // The collection container of task mode: the title bar, the task
    // panel, the split bar, the stand-in pages of the burn manager and
    // export windows, the Load Project button and the view's cell.
    {"CollectionCommonTitle", "CommonTitle", kSkinRequestGroup},
    {"CollectionCommonTitle", "Rect_Title", kSkinRequestRect},
    {"CollectionCommonTitle", "AddFile", kSkinRequestButton},
    {"CollectionCommonTitle", "Delete", kSkinRequestButton},
    {"CollectionCommon", "CommonArea", kSkinRequestGroup},
    {"CollectionSplit", "SplitBar", kSkinRequestGroup},
    {"BurnManagerWnd", "BurnManagerWnd", kSkinRequestGroup},
    {"ExportBkWnd", "ExportBkWnd", kSkinRequestGroup},
    {nullptr, "BtnLoad", kSkinRequestBmpButton},
    {nullptr, "storyrectback", kSkinRequestBmpPicture},

    // The storyboard strip's pictures (the strip also takes "Miss",
    // "video_type" and "video_clip") and the picture of a new text card.
    {nullptr, "storyfilm", kSkinRequestBmpPicture},
    {nullptr, "storytrans", kSkinRequestBmpPicture},
    {nullptr, "effect_normal", kSkinRequestBmpPicture},
    {nullptr, "effect_highlight", kSkinRequestBmpPicture},
    {nullptr, "text_normal", kSkinRequestBmpPicture},
    {nullptr, "text_highlight", kSkinRequestBmpPicture},
    {nullptr, "textclip", kSkinRequestBmpPicture},
    // The web camera strip's picture for an entry without a thumbnail.
    {nullptr, "cameraBg", kSkinRequestBmpPicture},
    {"DeviceCamera_Tervel", "Top", kSkinRequestGroup},
    {"DeviceCamera_Tervel", "LeftMargin", kSkinRequestGroup},
    {"DeviceCamera_Tervel", "RightMargin", kSkinRequestGroup},
    {"DeviceCamera_Tervel", "Action", kSkinRequestGroup},
    {"DeviceCamera_Tervel", "PreviewRect", kSkinRequestRect},
    {"DeviceCamera_Tervel", "Preview", kSkinRequestButton},
    {"DeviceCamera_Tervel", "SelectAll", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Delete", kSkinRequestButton},
    {"DeviceCamera_Tervel", "ContinueSnapshot", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Previous", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Next", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Snapshot", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Setting", kSkinRequestButton},
    {"DeviceCamera_Tervel", "Import", kSkinRequestButton},
    // The storyboard's preview panel: its control table.
    {"CreateDVD", "LeftMargin", kSkinRequestGroup},
    {"CreateDVD", "Split", kSkinRequestGroup},
    {"CreateDVD", "ControlPanel", kSkinRequestGroup},
    {"CreateDVD", "Scroll_Play", kSkinRequestScrollBar},
    {"CreateDVD", "GoTop", kSkinRequestButton},
    {"CreateDVD", "GoEnd", kSkinRequestButton},
    {"CreateDVD", "Backward", kSkinRequestButton},
    {"CreateDVD", "Forward", kSkinRequestButton},
    {"CreateDVD", "DVDPlayPause", kSkinRequestButton},
    {"CreateDVD", "Stop", kSkinRequestButton},
    {"CreateDVD", "DVDAudio", kSkinRequestButton},
    {"CreateDVD", "Scroll_AudioControl", kSkinRequestScrollBar},
    {"CreateDVD", "TimeAdd", kSkinRequestButton},
    {"CreateDVD", "TimeMinus", kSkinRequestButton},
    {"CreateDVD", "Rect_Time", kSkinRequestRect},
    {"CreateDVD", "PreviewRect", kSkinRequestRect},
    // The storyboard editor's project settings tab: its control table.
    {"ProjectSetting", "Top", kSkinRequestGroup},
    {"ProjectSetting", "Rect_Title", kSkinRequestRect},
    {"ProjectSetting", "Project", kSkinRequestGroup},
    {"ProjectSetting", "Rect_ImgDurTitle", kSkinRequestRect},
    {"ProjectSetting", "Rect_ImgDurEdit", kSkinRequestRect},
    {"ProjectSetting", "ImgDurAdd", kSkinRequestButton},
    {"ProjectSetting", "ImgDurMinus", kSkinRequestButton},
    {"ProjectSetting", "Rect_TransDurTitle", kSkinRequestRect},
    {"ProjectSetting", "Rect_TransDurEdit", kSkinRequestRect},
    {"ProjectSetting", "TransDurAdd", kSkinRequestButton},
    {"ProjectSetting", "TransDurMinus", kSkinRequestButton},
    {"ProjectSetting", "Rect_TitleDurTitle", kSkinRequestRect},
    {"ProjectSetting", "Rect_TitleDurEdit", kSkinRequestRect},
    {"ProjectSetting", "TitleDurAdd", kSkinRequestButton},
    {"ProjectSetting", "TitleDurMinus", kSkinRequestButton},
    {"ProjectSetting", "LoadFromField", kSkinRequestButton},
    {"ProjectSetting", "Rect_FieldCombo", kSkinRequestRect},
    {"ProjectSetting", "Apply", kSkinRequestButton},
    // The storyboard editor's background music tab: its control table.
    {"MusicSetting", "Top", kSkinRequestGroup},
    {"MusicSetting", "Rect_Title", kSkinRequestRect},
    {"MusicSetting", "Music", kSkinRequestGroup},
    {"MusicSetting", "Rect_MusicList", kSkinRequestRect},
    {"MusicSetting", "Import", kSkinRequestButton},
    {"MusicSetting", "Remove", kSkinRequestButton},
    {"MusicSetting", "MoveUp", kSkinRequestButton},
    {"MusicSetting", "MoveDown", kSkinRequestButton},

    // The scan progress panel: its control table.
    {kScanShowSection, "Top", kSkinRequestGroup},
    {kScanShowSection, "Hide", kSkinRequestButton},
    {kScanShowSection, "Rect_Info", kSkinRequestRect},
    {kScanShowSection, "Rect_Title", kSkinRequestRect},
    {kScanShowSection, "Center", kSkinRequestGroup},
    {kScanShowSection, "Rect_ScanFileNumber", kSkinRequestRect},
    {kScanShowSection, "Rect_TotalMediaNumber", kSkinRequestRect},
    {kScanShowSection, "Rect_Preview", kSkinRequestRect},
    {kScanShowSection, "Bottom", kSkinRequestGroup},
    {kScanShowSection, "Rect_CurFileName", kSkinRequestRect},
    {kScanShowSection, "Stop", kSkinRequestButton},
    // The splash pictures.
    {nullptr, "Splash1_tervel", kSkinRequestJpegPicture},
    {nullptr, "Splash2_tervel", kSkinRequestJpegPicture},
    {nullptr, "Splash3_tervel", kSkinRequestJpegPicture},
    // The start-up wizard's pages: their control tables.
    {kWizardFirstSection, "Info", kSkinRequestGroup},
    {kWizardFirstSection, "Rect_Title", kSkinRequestRect},
    {kWizardFirstSection, "Rect_Tip", kSkinRequestRect},
    {kWizardFirstSection, "Recommended", kSkinRequestButton},
    {kWizardFirstSection, "Advanced", kSkinRequestButton},
    {kWizardFirstSection, "Next", kSkinRequestButton},
    {kWizardFirstSection, "Cancel", kSkinRequestButton},
    {kWizardSecondSection, "Info", kSkinRequestGroup},
    {kWizardSecondSection, "Rect_Title", kSkinRequestRect},
    {kWizardSecondSection, "Rect_Path", kSkinRequestRect},
    {kWizardSecondSection, "Rect_Tree", kSkinRequestRect},
    {kWizardSecondSection, "ScanOnce", kSkinRequestButton},
    {kWizardSecondSection, "ScanMonitor", kSkinRequestButton},
    {kWizardSecondSection, "DontScan", kSkinRequestButton},
    {kWizardSecondSection, "Rect_PreviewTitle", kSkinRequestRect},
    {kWizardSecondSection, "Rect_Preview", kSkinRequestRect},
    {kWizardSecondSection, "Option", kSkinRequestButton},
    {kWizardSecondSection, "Back", kSkinRequestButton},
    {kWizardSecondSection, "Finish", kSkinRequestButton},
    {kWizardSecondSection, "Cancel", kSkinRequestButton},
    // The import folder tree's scan-state pictures.
    {nullptr, kFolderStateRemovePicture, kSkinRequestBmpPicture},
    {nullptr, kFolderStateScanOncePicture, kSkinRequestBmpPicture},
    {nullptr, kFolderStateWatchPicture, kSkinRequestBmpPicture},
    {nullptr, kFolderStatePartRemovePicture, kSkinRequestBmpPicture},
    {nullptr, kFolderStatePartScanOncePicture, kSkinRequestBmpPicture},
    {nullptr, kFolderStatePartWatchPicture, kSkinRequestBmpPicture},

    // The library browser: the album strip above the media tree, the
    // tree's buttons, folders and search picture, the video items' mark.
    {"main", "AlbumContr", kSkinRequestGroup},
    {"main", "Browse", kSkinRequestButton},
    {"main", "Delete", kSkinRequestButton},
    {"main", "CloseLeftTree", kSkinRequestButton},
    {nullptr, "tree_minus", kSkinRequestBmpPicture},
    {nullptr, "tree_plus", kSkinRequestBmpPicture},
    {nullptr, "tree_search", kSkinRequestBmpPicture},
    {nullptr, "tree_folder_closed", kSkinRequestBmpPicture},
    {nullptr, "tree_folder_open", kSkinRequestBmpPicture},
    {nullptr, "video_type", kSkinRequestBmpPicture},

    // The thumbnail views: the scene list's buttons, the placeholder of
    // media without a thumbnail and the desktop-search header's icon.
    {nullptr, "BtnMovie", kSkinRequestBmpButton},
    {nullptr, "BtnMerge", kSkinRequestBmpButton},
    {nullptr, "Miss", kSkinRequestBmpPicture},
    {nullptr, "gds", kSkinRequestBmpPicture},

    // The tags: the tag strip above the tag tree, the tree's boxes, default
    // icon and fold buttons, the cells' badges and marks, the drag hand and
    // the music picture ("BackTagIcon.ui" and the icon set "FieldIcon" are
    // read by the tag icon cache; its tests look at them).
    {"TagContr", "TagContr", kSkinRequestGroup},
    {"TagContr", "AddField", kSkinRequestButton},
    {"TagContr", "AddTag", kSkinRequestButton},
    {"TagContr", "Delete", kSkinRequestButton},
    {"TagContr", "EditTag", kSkinRequestButton},
    {"TagContr", "Attach", kSkinRequestButton},
    {"TagContr", "CloseLeftTree", kSkinRequestButton},
    {nullptr, "TagView", kSkinRequestBmpPicture},
    {nullptr, "TagNoView", kSkinRequestBmpPicture},
    {nullptr, "TagDefault", kSkinRequestBmpPicture},
    {nullptr, "TagTreeNodeFold", kSkinRequestBmpPicture},
    {nullptr, "TagTreeNodeUnFold", kSkinRequestBmpPicture},
    {nullptr, "CD", kSkinRequestBmpPicture},
    {nullptr, "birthday", kSkinRequestBmpPicture},
    {nullptr, "video_clip", kSkinRequestBmpPicture},
    {nullptr, "DragHand", kSkinRequestBmpPicture},
    {nullptr, "musicThumbnail", kSkinRequestJpegPicture},
    {nullptr, "musicBigThumbnail", kSkinRequestJpegPicture},
    // The album page views' scroll-thumb popup: the band above the page
    // picture and its mask.
    {nullptr, "artAlbumThumbnail", kSkinRequestJpegPicture},
    {nullptr, "artAlbumThumbnail_mask", kSkinRequestJpegPicture},
    // The pictures of the default fields and values of a new library.
    {nullptr, "TagBitmap129", kSkinRequestPngPicture},
    {nullptr, "TagBitmap131", kSkinRequestPngPicture},
    {nullptr, "TagBitmap133", kSkinRequestPngPicture},
    {nullptr, "TagBitmap135", kSkinRequestPngPicture},
    {nullptr, "TagBitmap137", kSkinRequestPngPicture},
    {nullptr, "TagBitmap139", kSkinRequestPngPicture},
    {nullptr, "TagBitmap141", kSkinRequestPngPicture},
    {nullptr, "TagBitmap143", kSkinRequestPngPicture},
    {nullptr, "TagBitmap145", kSkinRequestPngPicture},
    {nullptr, "TagBitmap147", kSkinRequestPngPicture},
    {nullptr, "TagBitmap149", kSkinRequestPngPicture},
    {nullptr, "TagBitmap151", kSkinRequestPngPicture},
    {nullptr, "TagBitmap153", kSkinRequestPngPicture},
    {nullptr, "TagBitmap155", kSkinRequestPngPicture},
    {nullptr, "TagBitmap157", kSkinRequestPngPicture},
    {nullptr, "TagBitmap159", kSkinRequestPngPicture},
    {nullptr, "TagBitmap161", kSkinRequestPngPicture},

    // The menu bar's background.
    {nullptr, kMenuBarBackgroundPicture, kSkinRequestBmpPicture},

    // The combos' drop button and the check mark of lists and menus.
    {nullptr, kComboPicture, kSkinRequestBmpButton},
    {nullptr, kCheckMarkPicture, kSkinRequestBmpPicture},

    // The split bars.
    {kSplitVerticalSection, kSplitBarGroup, kSkinRequestGroup},
    {kSplitHorizontalSection, kSplitBarGroup, kSkinRequestGroup},
    {kHorSplitSection, kHorSplitGroup, kSkinRequestGroup},

    // The standard scroll bars that pages copy their look from.
    {kScrollBarSection, kScrollBarGroup, kSkinRequestGroup},
    {kScrollBarSection, kHorizontalScrollBar, kSkinRequestScrollBar},
    {kScrollBarSection, kVerticalScrollBar, kSkinRequestScrollBar},

    // The task area's buttons (PNG with alpha), its task menus (section,
    // item buttons, icons) and the task panel's combos.
    {nullptr, "BtnCreate", kSkinRequestPngButton},
    {nullptr, "BtnPrint", kSkinRequestPngButton},
    {nullptr, "BtnUtility", kSkinRequestPngButton},
    {nullptr, "BtnInternet", kSkinRequestPngButton},
    {nullptr, "BtnZuzoz", kSkinRequestPngButton},
    {nullptr, "BtnAdvance", kSkinRequestPngButton},
    {nullptr, "BtnEmail", kSkinRequestPngButton},
    {kTaskMenuSection, "InfoArea", kSkinRequestGroup},
    {kTaskMenuSection, "Rect_Info", kSkinRequestRect},
    {kTaskMenuSection, "BtnArea", kSkinRequestGroup},
    {nullptr, "TaskMenuBtn", kSkinRequestBmpButton},
    {nullptr, "Icon_AudioCD.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateMP3.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateWMA.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateDVD.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_DataCD.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_EnhancedCD.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateMix.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateMPV.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_CreateHighMAT.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_BootableCD.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Webpage.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Export.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Tollerby.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Quennet.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Corstane.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Merrisk.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_BackupSystem.ui", kSkinRequestPictureFile},
    {nullptr, "Icon_Wexmoor.ui", kSkinRequestPictureFile},
    {nullptr, "combobox", kSkinRequestBmpButton},
    {nullptr, "combobox_back_normal", kSkinRequestBmpPicture},
    {nullptr, "combobox_back_highlight", kSkinRequestBmpPicture},
    {nullptr, "combobox_back_down", kSkinRequestBmpPicture},
};

// Divides the size of the whole array by that of one row. Padding inside a row is in both numbers,
// so the division is exact: with 8-byte pointers and a 4-byte int a row usually takes 24 bytes,
// and ten rows would give 240 / 24 = 10. This works only on the array itself; for a pointer to its
// first row, sizeof would give the size of the pointer.
inline constexpr std::size_t kSkinRequestCount = sizeof(kSkinRequests) / sizeof(kSkinRequests[0]);
