#pragma once
// CImageStatic: a static that shows a picture centred in a shaded frame.
//
// The inner area is the client rectangle less twice the frame width each
// way. A picture smaller than the inner area is centred in it; a larger one
// is placed at the frame offset and cut to the inner area (SetImage makes a
// shrunken copy that fits once the window exists, so a larger one only
// shows before that). Around the picture the client area takes the
// background colour, and with a frame a soft shadow from RGB (30, 30, 30)
// fades into it. Without a picture the whole area is the background.
//
// A picture may also be named: the first paint without a picture loads it
// through the process-wide loader (the program's thumbnail source) at the
// inner size.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

class CBaseImage;

// Width of the shaded frame while the frame flag is set (unless another
// width is given).
constexpr int kImageStaticFrameWidth = 4;
// The shadow's colour next to the picture.
constexpr COLORREF kImageStaticShadow = RGB(30, 30, 30);
// Picture names hold at most this many bytes.
constexpr std::size_t kImageStaticNameBytes = 259;

// Loads a named picture at (about) the given size; null when it cannot.
using ImageStaticLoader = std::function<std::unique_ptr<CBaseImage>(std::string_view name, int width, int height)>;
// Installs the process-wide loader (an empty one removes it).
void SetImageStaticLoader(ImageStaticLoader loader);

class CImageStatic : public CWindow {
 public:
  CImageStatic();
  ~CImageStatic() override;

  // Shows the picture (null: none). With takeOwnership the static frees it
  // (and any copy it makes); without, the caller keeps it alive while it
  // is shown. YUV pictures are shown through a 24-bit copy; a picture
  // larger than the inner area of an existing window through a shrunken
  // copy. Repaints.
  void SetImage(CBaseImage* picture, BOOL takeOwnership);
  // Names the picture to load on the next paint (and drops the shown one).
  // The loader hands its picture over, so the static always frees a loaded
  // picture; the flag is kept for callers that ask (GetOwnsImage).
  void SetImageName(std::string_view name, BOOL ownsLoadedPicture);
  void SetBkColor(COLORREF colour);
  // Frame on (kImageStaticFrameWidth, or the width given) or off.
  void SetFrame(BOOL flag);
  // The frame's width while it is on (at least 0).
  void SetFrameWidth(int width);

  CBaseImage* GetImage() const { return m_image; }
  const std::string& GetImageName() const { return m_name; }
  BOOL GetOwnsImage() const { return m_ownsImage; }
  int GetFrameWidth() const { return m_frame ? m_frameWidth : 0; }
  // The inner area of the client rectangle.
  RECT GetInnerRect() const;
  // Where the picture is drawn (client coordinates); empty without one.
  RECT GetPictureRect() const;

 protected:
  void OnPaint(CDC& dc) override;

 private:
  void DropImage();

  BOOL m_frame = TRUE;
  int m_frameWidth = kImageStaticFrameWidth;
  BOOL m_ownsImage = TRUE;
  COLORREF m_backColour;
  std::string m_name;
  CBaseImage* m_image = nullptr;
  std::unique_ptr<CBaseImage> m_owned;
};
