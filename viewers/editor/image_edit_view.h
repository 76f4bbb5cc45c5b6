#pragma once
// CImageEditView: the picture area of the picture editor. It holds the
// picture being edited in memory (the working image, decoded from the file
// when first needed), shows it shrunk into its client (the display image),
// previews the tool panels' operations (the preview image), commits them,
// runs the crop and red-eye selection with its CCropTracker, crops,
// resizes, turns and repairs red eyes. Nothing reaches the file before a
// save.
//
// Pending state: a preview from a slider or an effect, a shaded selection,
// or red-eye repairs made on the working image with the picture as it was
// before the first of them kept aside (the kept copy): another tool or a
// turn undoes them, the red-eye Apply keeps them.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window/window.h"

class CBaseImage;
class CCropTracker;
class CImageBuffer;

// The canvas's colours: the background and the inner colour of the frame.
inline constexpr COLORREF kEditCanvasBackground = RGB(236, 240, 244);
inline constexpr COLORREF kEditCanvasFrame = RGB(60, 60, 60);
inline constexpr int kEditCanvasFrameWidth = 6;
// The shading of the part of the picture outside a crop selection (inside
// a red-eye selection): grey 128 blended at 180 of 256.
inline constexpr DWORD kEditShadeColour = 0x808080;
inline constexpr int kEditShadeAlpha = 180;
// "Image size is too big!"
inline constexpr UINT kEditImageTooBigText = 24418;

class CImageEditView : public CWindow {
 public:
  // Makes the image of a resize: width, height, bits per pixel. Tests put
  // in one that fails.
  using ImageMaker = std::function<std::unique_ptr<CImageBuffer>(int, int, int)>;

  CImageEditView();
  ~CImageEditView() override;

  BOOL Create(CWindow* parent, const RECT& rect);

  // Opens a picture file (null or empty: none); every image is dropped.
  // An undecodable file leaves the canvas empty.
  void SetPath(const char* path);
  const std::string& GetPath() const { return m_path; }
  // The file the picture now belongs to (after a save under another name);
  // the images stay.
  void SetFilePath(const std::string& path) { m_path = path; }
  // Remakes the display image and the shown rectangle for the client size.
  void RebuildDisplay();
  // Shows the result of an operation without changing the working picture.
  void PreviewOperation(int operation, int a, int b);
  // Commits an operation, a crop (-1), a resize (-2) or the pending
  // red-eye repairs (-3). 0 when a crop or resize could not be done.
  int ApplyTool(int operation, int a, int b);
  // Drops the pending state; with dropAll also every unsaved edit (the file
  // is decoded again), unless red-eye repairs are pending: then the picture
  // returns to its state before the first of them.
  void DiscardPreview(bool dropAll);
  // Ratio lock 0 or 1 with width:height, red-eye flag 0 or 1.
  void SetSelectionMode(int lock, int ratioWidth, int ratioHeight, int redEye);
  void CenterSelection();
  void FitSelectionToRatio();
  void RemoveTracker();
  // The selection rectangle emptied (the tracker stays).
  void EmptySelection();
  // Stores the rectangle (cut to the shown picture) as the selection and
  // shades the preview around it (inside it in red-eye mode); with
  // clearWhenEmpty an empty rectangle leaves the preview undimmed.
  void ShadeSelection(const RECT& rect, bool clearWhenEmpty);
  virtual bool KeepRectInside(RECT* rect, const RECT& bounds);
  // 1 to the left, 0 to the right.
  void Rotate(int left);
  bool GetPictureSize(int* width, int* height);
  bool EnsureWorkingImage();
  // The crop (crop true) or the resize to width x height; 0 on failure.
  int CropOrResize(bool crop, int width, int height);
  // The red-eye repair of the selection (on the mouse release).
  void CommitRedEye();

  // The page's current tool code: the resize tool (-2) shows the size.
  void SetToolCode(int tool) { m_toolCode = tool; }
  void SetImageMaker(ImageMaker maker) { m_imageMaker = std::move(maker); }

  CImageBuffer* GetDisplayImage() const { return m_display.get(); }
  CBaseImage* GetWorkingImage() const { return m_working.get(); }
  CImageBuffer* GetPreviewImage() const { return m_preview.get(); }
  CBaseImage* GetKeptImage() const { return m_kept.get(); }
  CCropTracker* GetTracker() const { return m_tracker.get(); }
  const RECT& GetShownRect() const { return m_shown; }
  int GetRedEyeMode() const { return m_redEye; }
  int GetHitCode() const { return m_hit; }

 protected:
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  // The file decoded at its own size, 32 bits a pixel; null on failure.
  std::unique_ptr<CBaseImage> DecodeFile() const;
  void RubberBand(POINT point);
  void ClientSize(int* cw, int* ch) const;
  bool IsFreeHandleDrag() const;
  void Repaint();

  std::string m_path;
  RECT m_shown{0, 0, 0, 0};
  std::unique_ptr<CImageBuffer> m_display;
  std::unique_ptr<CBaseImage> m_working;
  std::unique_ptr<CImageBuffer> m_preview;
  std::unique_ptr<CBaseImage> m_kept;
  std::unique_ptr<CCropTracker> m_tracker;
  int m_redEye = 0;
  int m_hit = -1;
  POINT m_anchor{0, 0};
  POINT m_dragOffset{0, 0};
  // A free handle drag: the selection when it started.
  RECT m_dragStart{0, 0, 0, 0};
  int m_toolCode = 0;
  ImageMaker m_imageMaker;
};
