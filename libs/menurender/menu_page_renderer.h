#pragma once
// CMenuPageRenderer: loads a DVD menu template into a template engine
// component, finds its parts by object name (background, template marker,
// scene slots with frames, labels, numbers and highlight images, the four
// navigation buttons with labels and highlight images, title, page number),
// scales it to the 720 x 480 DVD frame, prepares menu pages (which objects
// are shown, which texts they carry), derives each page's button table and
// renders the page into a packed DIB. The restyle operations rebuild a
// loaded template from layout, button style and frame style templates.
//
// Every operation reports failure as false and leaves the renderer usable;
// it runs on its caller's thread and keeps no locks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/menutemplate/global_memory.h"
#include "components/menutemplate/template_engine.h"
#include "libs/menurender/button_table.h"
#include "platform/ui/gdi/dib_types.h"

// The renderer's requests: (kind, scene index, answer pointer, user value);
// non-zero means answered. Kinds below.
using MenuRenderCallback = int (*)(int kind, unsigned long sceneIndex, unsigned long answer, void* user);
static_assert(sizeof(unsigned long) >= sizeof(void*), "answer pointers travel as unsigned long");

enum MenuRequest : int {
  kMenuScenePicture = 1,  // answer: K32Buffer**
  kMenuSceneText = 2,     // answer: std::string*
  kMenuLabelColor = 3,    // answer: int* (0x00BBGGRR)
  kMenuLabelFont = 4,     // answer: std::string*
  kMenuLabelStyle = 5,    // answer: int*
  kMenuLabelSize = 6,     // answer: int*
};

inline constexpr int kMenuOutputWidth = 720;
inline constexpr int kMenuOutputHeight = 480;
inline constexpr int kMenuMaxSlots = 99;

// One kept object of the template.
struct MenuObjectRecord {
  int index = -1;
  bool shown = false;
  int x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  HighlightChoice own;  // the object's own /HL choice
  bool noText = false;  // /NOTXT of a navigation button
  MemberRect Rect() const { return {x, y, width, height}; }
};
using MenuRecordList = std::vector<std::optional<MenuObjectRecord>>;

// Colour, font and alignment of a text object.
struct MenuTextStyle {
  int color = -1;
  std::string fontName;
  int style = 0;
  int size = 0;
  int alignment = 0;
};

struct MenuTitleRecord {
  std::string text;
  MenuTextStyle style;
  bool callerSet = false;
};

// The navigation buttons, in the order of the button table.
enum MenuNavButton { kNavPrevious = 0, kNavNext = 1, kNavPlayAll = 2, kNavMenu = 3, kNavCount = 4 };

class CMenuPageRenderer {
 public:
  CMenuPageRenderer();
  virtual ~CMenuPageRenderer();
  CMenuPageRenderer(const CMenuPageRenderer&) = delete;
  CMenuPageRenderer& operator=(const CMenuPageRenderer&) = delete;

  void SetCallback(MenuRenderCallback callback, void* user);
  bool Load(const std::string& path, int sceneCount, const std::string& defaultTitle, bool playAllShown);
  bool SetPageTitle(const std::string& text);
  bool PreparePage(int page, bool rebuildButtonTable, bool menuShown, bool preview);
  bool ShowSceneNumbers(bool on);
  // The packed DIB (header and bottom-up rows), owned by the renderer and
  // valid until the next render, load or destruction.
  bool RenderPicture(BITMAPINFOHEADER** picture);
  int CurrentPage() const { return m_currentPage; }

  bool RestyleLayout(const std::string& path);
  bool RestyleButtons(const std::string& path);
  bool RestyleFrames(const std::string& path);

  // Read-only views for the authoring code and the tests.
  HWCCOMP Component() const { return m_component; }
  int PageCount() const { return m_pageCount; }
  int SlotsPerPage() const { return m_slotsPerPage; }
  int SceneCount() const { return m_sceneCount; }
  const std::string& TemplateName() const { return m_templateName; }
  const HighlightDefinitions& Highlights() const { return m_highlights; }
  const std::vector<ButtonEntry>& ButtonTable() const { return m_buttons; }
  // The table entry of a navigation button; -1 when it has none.
  int NavEntry(MenuNavButton button) const { return m_navEntries[button]; }
  const MenuRecordList& Scenes() const { return m_scenes; }
  const MenuRecordList& Frames() const { return m_frames; }
  const MenuRecordList& Labels() const { return m_labels; }
  const MenuRecordList& Numbers() const { return m_numbers; }
  const MenuRecordList& SceneHighlights() const { return m_sceneHighlights; }
  const std::optional<MenuObjectRecord>& Nav(MenuNavButton button) const { return m_nav[button]; }
  const std::optional<MenuObjectRecord>& NavLabel(MenuNavButton button) const { return m_navLabels[button]; }
  const std::optional<MenuObjectRecord>& NavHighlight(MenuNavButton button) const { return m_navHighlights[button]; }
  const std::optional<MenuObjectRecord>& Title() const { return m_title; }
  const std::optional<MenuObjectRecord>& PageNumber() const { return m_pageNumber; }
  const MenuTextStyle& LabelDefaults() const { return m_labelDefaults; }
  const std::vector<std::optional<MenuTitleRecord>>& TitleRecords() const { return m_titleRecords; }
  // The safe box of a text object (width, height); 0 x 0 when its anchor
  // cannot be read.
  WcSize SafeTextBox(int objectIndex) const;

 private:
  friend int MenuObjectPass(int index, const WcObjectInfo* info, void* user);

  void Clear(bool keepTitleRecords);
  // Forgets every object record, list and colour set and finds the objects
  // again (after a restyle changed the component).
  bool Recollect();
  // Forgets the objects, buttons and navigation a load collected.
  void ClearCollected();
  void ArrangeNav(const std::array<MemberRect, 4>& reference, int width, int height, bool findInScaled);
  bool CollectObjects();
  int ObjectPass(const WcObjectInfo& info);
  bool StoreObject(const WcObjectInfo& info, const std::string& name);
  MenuObjectRecord MakeRecord(const WcObjectInfo& info) const;
  void Show(std::optional<MenuObjectRecord>& record, bool shown);
  void RereadRect(std::optional<MenuObjectRecord>& record);
  bool ReadTextStyle(int index, MenuTextStyle& style, bool keepColor) const;
  void ApplyTextStyle(int index, const MenuTextStyle& style);
  void AnchorByAlignment(int index);
  bool RebuildButtonTable();
  void SetPageCount();
  int Ask(int kind, unsigned long scene, void* answer) const;

  MenuRenderCallback m_callback = nullptr;
  void* m_user = nullptr;
  std::string m_path;
  HWCCOMP m_component = nullptr;
  int m_templateWidth = 0, m_templateHeight = 0;
  int m_templateIndex = -1, m_templateId = 0, m_backgroundIndex = -1;
  std::string m_templateName;
  int m_sceneCount = 1;
  int m_slotsPerPage = 0;
  int m_pageCount = 0;
  int m_currentPage = -1;
  bool m_showNumbers = true;
  bool m_menuShown = true;
  bool m_playAllShown = true;
  bool m_storeFailed = false;
  int m_pass = 0;  // the object pass running (1 to 3)
  MenuTextStyle m_labelDefaults;
  MenuTextStyle m_titleDefaults;
  std::string m_defaultTitle;
  std::vector<std::optional<MenuTitleRecord>> m_titleRecords;
  HGLOBAL m_lastPicture = nullptr;

  HighlightDefinitions m_highlights;
  MenuRecordList m_scenes, m_frames, m_labels, m_numbers, m_sceneHighlights;
  std::array<std::optional<MenuObjectRecord>, kNavCount> m_nav, m_navLabels, m_navHighlights;
  std::optional<MenuObjectRecord> m_pageNumber, m_title;
  std::vector<ButtonEntry> m_buttons;
  std::array<int, kNavCount> m_navEntries{-1, -1, -1, -1};
  bool m_haveTable = false;

  // Restyling: the remembered paths and the references of frames and
  // highlight images (offset from the scene, size, and the scene size).
  struct StyleReference {
    bool valid = false;
    int dx = 0, dy = 0, width = 0, height = 0, sceneWidth = 0, sceneHeight = 0;
  };
  std::string m_layoutPath, m_buttonStylePath, m_frameStylePath;
  StyleReference m_frameReference, m_highlightReference;
  int m_spareLabel = 0;
  bool m_insertedImageHighlights = false;
};
