#pragma once
// CMpegThumbnailReader: an image codec that gives a still picture of an MPEG
// file: the first I picture, decoded straight at the smallest of four
// scales (1, 1/2, 1/4, 1/8) that still covers the image it is asked for,
// into 24- or 32-bit RGB. It also answers duration, frame rate and audio
// format queries. CMpegFrameReader (mpeg_frame_reader.h) takes the picture
// at a given time instead.
//
// Use: Open; ChooseScale to size the image; Decode once. Decode needs an
// image of exactly the size ChooseScale gave for the scale its width
// selects; any other image is refused (false), nothing written.

#include <cstdint>
#include <memory>

#include "imaging/model/image_codec.h"
#include "platform/win/types.h"

class CMpegDemuxer;
class CMpegVideoDecoder;

class CMpegThumbnailReader : public CImageCodec {
 public:
  CMpegThumbnailReader();
  ~CMpegThumbnailReader() override;

  // Width and height are the coded size (multiples of 16), 24 bits a pixel.
  bool Open(const char* path, int mode, CStream* stream) override;
  bool Decode(CBaseImage& target) override;
  // Writes nothing; true.
  std::int64_t Encode(CBaseImage& image, int option) override;

  HRESULT GetFrameRate(double& fps);
  // The scale shift for a box, with width and height set to the size
  // decoded at it; without exact, one more halving when that size is larger
  // than the box.
  int ChooseScale(int& width, int& height, bool exact);
  int GetDurationMs();
  HRESULT GetStreamInfo(int& kind, int& rate, int& layer, int& bitRate, int& channels);
  // The picture's own size (the sequence header's, inside the coded size)
  // and the size it is shown at: its height, and the width its display
  // aspect gives (the stored width for square pels). Zeros before Open.
  void GetPictureSize(int& width, int& height) const;
  void GetDisplaySize(int& width, int& height) const;

 protected:
  // Notes the picture and display sizes of a sequence header.
  void NoteSizes(const CMpegVideoDecoder& decoder, int displayAspectCode);
  // The scale shift whose decoded width is at least imageWidth.
  static int ScaleForWidth(int imageWidth, int codedWidth);
  // Converts 4:2:0 planes of the image's size into an RGB image; images of
  // other kinds are left as they are.
  static bool ConvertInto(CBaseImage& image, std::uint8_t* const planes[3]);

  std::unique_ptr<CMpegDemuxer> m_demuxer;
  std::unique_ptr<CMpegVideoDecoder> m_decoder;
  std::int64_t m_fileSize = 0;
  int m_positionMs = 0;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  int m_displayWidth = 0;
};
