#pragma once
// CImageCodec: the abstract base of the program's own image file codecs, and
// CAspectBox: the part of a caller's image into which a picture is decoded
// when it is to keep a display aspect.

#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"
#include "imaging/model/image_view.h"

class CStream;

// Open modes of a codec.
enum ImageCodecMode : int {
  kCodecRead = 0,
  kCodecWrite = 1,
};

class CCrtFileStream;

class CImageCodec {
 public:
  CImageCodec(const CImageCodec&) = delete;
  CImageCodec& operator=(const CImageCodec&) = delete;
  // Deletes an owned stream (after the subclass state, unless the subclass
  // calls CloseStream first).
  virtual ~CImageCodec();

  // Opens the codec on `stream` (used, not owned) or, when it is null, on a
  // file stream it opens on `path` (UTF-8) in the same mode (read, or create
  // and truncate) and owns. In read mode reads the file's header and sets
  // width, height and bits per pixel; in write mode only prepares.
  virtual bool Open(const char* path, int mode, CStream* stream) = 0;
  // Decodes the whole picture into a caller-made image of exactly width x
  // height.
  virtual bool Decode(CBaseImage& target) = 0;
  // Writes the image to the stream; `option` is the JPEG quality, ignored by
  // the others. Nonzero on success (the JPEG codec returns the bytes written).
  virtual std::int64_t Encode(CBaseImage& image, int option) = 0;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBitsPerPixel() const { return m_bitsPerPixel; }
  // The CYuvImage sub-type for a YUV decode: 0 unless the codec sets one.
  int GetYuvSubType() const { return m_yuvSubType; }
  CStream* GetStream() const { return m_stream; }
  bool OwnsStream() const { return m_ownedStream != nullptr; }
  // Ends a write: closes an owned file stream and tells whether everything
  // written reached the file. Callers that save to a path check it, since a
  // buffered write can fail only when the file is closed.
  bool Finish();

 protected:
  CImageCodec();

  // The stream part of Open: uses `stream` when given, else opens a file
  // stream on `path` in `mode` (0 read, 1 create and truncate) and owns it.
  // False when there is neither or the file cannot be opened.
  bool AttachStream(const char* path, int mode, CStream* stream);
  // Deletes an owned stream now and forgets the stream.
  void CloseStream();

  CStream* m_stream = nullptr;
  int m_width = 0;
  int m_height = 0;  // positive whatever the file's row order
  int m_bitsPerPixel = 0;
  int m_yuvSubType = 0;

 private:
  std::unique_ptr<CCrtFileStream> m_ownedStream;
};

// The aspect box: where in `target` a picture of its natural size
// (sourceWidth x sourceHeight) goes when it is to keep the display aspect
// aspectX : aspectY.
//
// With (W, H) the target's size and both aspect sides nonzero: H' =
// aspectY * W / aspectX (at least 1); the picture is fitted into (W, H') with
// FitSizeScaled when `stretch` is set, else FitSizeCentered (shrink only);
// the rectangle's top and bottom are mapped back by H / H'. When the
// rectangle is not the whole target, the four bands around it are filled
// with fillColor (0x00RRGGBB) when it is 0 or more, and the picture is drawn
// into a view of the rectangle. With an aspect side of zero the picture is
// stretched over the whole target.
class CAspectBox {
 public:
  CAspectBox(CBaseImage& target, int sourceWidth, int sourceHeight, int aspectX, int aspectY,
             int fillColor, bool stretch);
  CAspectBox(const CAspectBox&) = delete;
  CAspectBox& operator=(const CAspectBox&) = delete;

  // The rectangle of the target the picture goes into.
  const RECT& GetRect() const { return m_rect; }
  // The image to decode into: a view of the rectangle, or the target itself.
  CBaseImage& GetImage() { return m_view ? *m_view : m_target; }
  bool UsesView() const { return m_view != nullptr; }

 private:
  CBaseImage& m_target;
  RECT m_rect{};
  std::unique_ptr<CImageView> m_view;
};
