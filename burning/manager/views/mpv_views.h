#pragma once
// The MPV project's list views beside the category tree: music (5003),
// documents (5006) and other data (5005). The music view lists audio
// items with their time, artist and album and answers 32787 Select All and
// 32785 Delete; the two file views list name, size, type, date and path,
// switch their style with 32789-32792 (List, Small Icon, Large Icon,
// Details) and answer 32776 Delete, 32778 and 32811 Select All. Music and
// document views take library drags only; the data view takes any file list.
//
// UI thread only.

#include <memory>
#include <vector>

#include "burning/manager/views/mpv_base_view.h"

constexpr UINT IDC_MPV_MUSIC_VIEW = 5003;
constexpr UINT IDC_MPV_DATA_VIEW = 5005;
constexpr UINT IDC_MPV_DOC_VIEW = 5006;

constexpr UINT ID_MPVMUSIC_DELETE = 32785;
constexpr UINT ID_MPVMUSIC_SELECT_ALL = 32787;
constexpr UINT ID_MPVFILE_DELETE = 32776;
constexpr UINT ID_MPVFILE_SELECT_ALL = 32778;
constexpr UINT ID_MPVFILE_NOTHING = 32782;
constexpr UINT ID_MPVFILE_NOTHING_2 = 32788;
constexpr UINT ID_MPVFILE_VIEW_LIST = 32789;
constexpr UINT ID_MPVFILE_VIEW_SMALL = 32790;
constexpr UINT ID_MPVFILE_VIEW_LARGE = 32791;
constexpr UINT ID_MPVFILE_VIEW_DETAILS = 32792;
constexpr UINT ID_MPVFILE_SELECT_ALL_2 = 32811;

class CMpvMusicView : public CMpvBaseView {
 public:
  CMpvMusicView();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The document and data views: the file columns and the view styles.
class CMpvFileView : public CMpvBaseView {
 public:
  explicit CMpvFileView(const SFamily& family);
  int GetViewCommand() const { return m_viewCommand; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  int m_viewCommand = ID_MPVFILE_VIEW_DETAILS;
};

class CMpvDocView : public CMpvFileView {
 public:
  CMpvDocView();
};

class CMpvDataView : public CMpvFileView {
 public:
  CMpvDataView();
};

class CBurnProject;
class CWindow;

// The three views of an MPV project as the burn manager window holds them:
// made together, bound to the project's document together, one shown per
// category of the tree (3 music, 4 documents, 5 data).
class CMpvViewSet {
 public:
  CMpvViewSet();
  ~CMpvViewSet();
  // Creates the three hidden children of `parent` and initialises them.
  bool Create(CWindow* parent);
  // Creates the hidden child of one category (3 music, 4 documents, 5
  // data) and initialises it: the burn manager window interleaves them
  // with its other children.
  bool CreateView(CWindow* parent, int category);
  // Binds the views to the project's MPV document (none: empty lists).
  void SetProject(CBurnProject* project, int code);
  void SetReadOnly(int readOnly);
  // The view of a tree category; null for the others.
  CMpvBaseView* ViewOf(int category);
  // The view of a window, when it is one of the three.
  CMpvBaseView* Find(CWindow* window);
  std::vector<CWindow*> All();

  CMpvMusicView& Music() { return *m_music; }
  CMpvDocView& Documents() { return *m_documents; }
  CMpvDataView& Data() { return *m_data; }

 private:
  std::unique_ptr<CMpvMusicView> m_music;
  std::unique_ptr<CMpvDocView> m_documents;
  std::unique_ptr<CMpvDataView> m_data;
};
