#pragma once
// CMpegVideoDecoder: the state of one MPEG-1 / MPEG-2 video decoder (main
// profile, 4:2:0): the bit window over the video elementary stream, the
// sequence, group and picture parameters, the quantiser matrices, the
// coefficient blocks and the three frame stores, the output size and format,
// and the planes of the picture to show.
//
// Use: construct over a video source (the constructor reads up to and
// through the first sequence header), SetOutputScale once, then repeatedly
// NextPicture followed by one of the decode operations. The object is used
// by one thread at a time; two objects share nothing that is written.
//
// Errors: the end of the data raises EMyFileEnd (from the source). A first
// sequence header the decoder cannot hold (chroma format other than 4:2:0,
// a picture size of 0) raises EMyFileFormatError; a damaged repeated one is
// passed over while a valid one is in force. Sizes up to the 16383 of the
// MPEG-2 size extensions are accepted; SetOutputScale refuses, with
// EMyFileFormatError and a message, stores above kMaxStoreBytes. Parse
// errors inside a picture set `fault` and are recovered at the next start
// code.
//
// A new picture size (a sequence header of another size, with or without a
// sequence end code before it) takes effect at the next decode: until then
// outputWidth, outputHeight and the stores keep the old size, so that the
// last picture of the old size still waiting for display is delivered by
// DecodeForDisplay, which then makes the stores again and decodes the first
// picture of the new size. mbWidth and mbHeight follow the header at once
// (DecodeDcImage needs no stores).
//
// Entering a stream in an open group of pictures (a cut stream, a seek to a
// group): B pictures that need a reference picture the decoder does not
// hold are passed over by NextPicture, as are the B pictures of a group
// with broken_link set that come before its second reference picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "mpeg/demux/video_bit_source.h"
#include "mpeg/video/bit_reader.h"
#include "platform/win/types.h"

class CBaseImage;
class EMyFileFormatError;
class CMpegDemuxer;

// Fault codes of the current picture.
enum : int {
  kFaultNone = 0,
  kFaultCoefficient = 1,
  kFaultMacroblockType = 2,
  kFaultCodedBlockPattern = 3,
  kFaultAddressIncrement = 4,
  kFaultMotionType = 5,
  kFaultMotionCode = 10,  // also: a start code where a slice was expected
  kFaultUnsupportedPicture = 11,  // picture_coding_type 0 or 5..7, or D in MPEG-2
};

// Output formats (the layout codes of GetPlaneRowBytes).
enum : int {
  kOutputRgb32 = 0,
  kOutputRgb24 = 1,
  kOutputPlanar = 3,
  kOutputYuy2 = 4,
};

// Where a converted picture goes: the first row and the distance between
// rows in bytes (negative runs upward).
struct SOutputTarget {
  std::uint8_t* bits = nullptr;
  std::int64_t pitch = 0;
};

class CMpegVideoDecoder {
 public:
  // The largest horizontal_size and vertical_size (14 bits with the MPEG-2
  // size extensions).
  static constexpr int kMaxPictureSize = 16383;
  // The most memory the frame stores and display planes of one decoder may
  // take; a larger picture at the chosen scale is refused.
  static constexpr std::size_t kMaxStoreBytes = std::size_t{1} << 30;

  // Reads the stream up to and through the first sequence header. The
  // source is not owned and must outlive the decoder. cpuLevel -1 takes the
  // level of CCpuInfo; 0..2 force one (tests).
  explicit CMpegVideoDecoder(CVideoBitSource& source, int cpuLevel = -1);
  // Reads through a demultiplexer (not owned; it must outlive the decoder).
  explicit CMpegVideoDecoder(CMpegDemuxer* demuxer, int cpuLevel = -1);
  ~CMpegVideoDecoder();
  CMpegVideoDecoder(const CMpegVideoDecoder&) = delete;
  CMpegVideoDecoder& operator=(const CMpegVideoDecoder&) = delete;

  // ---- Object (sizes, stores, output) ----
  // shift 0..3 (full, half, quarter, eighth size); format as kOutput*;
  // pitch 0 means outputWidth * 4 (the display path writes 24-bit RGB rows
  // when pitch / 4 is less than outputWidth). Called once before the first
  // decode; a new picture size later makes the stores again at the same
  // scale and with rows of the same kind. Raises EMyFileFormatError (with a
  // message) when the stores would pass kMaxStoreBytes, nothing allocated,
  // so that a smaller scale can be asked for; EMyInternalError when an
  // allocation fails.
  void SetOutputScale(int shift, int format, int pitch);
  // Converts displayPlanes into destination by format. Returns 0.
  int OutputPicture(std::uint8_t* destination, int format);
  // Writes three planes into one buffer: contiguous Y, U, V when pitch ==
  // width, else a YV12 surface layout (Y rows at pitch, then Cr, then Cb).
  static void CopyPlanes(std::uint8_t* destination, std::uint8_t* const planes[3], int width, int height,
                         int pitch);
  // The display-order picture: bFrame after a B picture, else forwardRef.
  void GetPlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr) const;
  void Reset();
  void ResetBitWindow() { bitWindow.Reset(); }
  // Bytes of the frame stores and display planes at a scale (0..3).
  std::size_t StoreBytes(int shift) const;

  // ---- Headers ----
  void ReadSequenceStart();
  // typeFilter: 0 any, 1 I, 2 P, 3 B, 5 I or P. 1 when a picture header
  // was read, 0 at sequence_end_code or when no group was found.
  int NextPicture(int typeFilter, bool group);
  int FindGopStart();
  void ReadSequenceHeader();
  std::uint32_t ReadExtensionsAndUserData();
  void ReadSequenceExtension();
  void ReadSequenceDisplayExtension();
  void ReadQuantMatrixExtension();
  void SkipExtension4();
  void ReadPictureDisplayExtension();
  void ReadPictureCodingExtension();
  int ReadSliceHeader();
  int SkipExtraBitInformation();

  // ---- Stand-alone variable-length decoders ----
  int ReadMacroblockAddressIncrement();
  int ReadMacroblockType();
  int ReadCodedBlockPattern();
  int ReadLumaDcDifferential();
  int ReadChromaDcDifferential();
  void DecodeMpeg1NonIntraBlock(int k);
  void DecodeMpeg2NonIntraBlock(int k);

  // ---- Picture decoding ----
  void DecodePicture();
  // Decodes, then converts the picture just decoded by outputFormat; a
  // picture of a new size (applied by this decode) is not written, as the
  // target's rows were made for the old size.
  void DecodeToImage(const SOutputTarget& image);
  // Decodes, then gives the planes of the picture just decoded.
  void DecodeToPlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr);
  // Optionally decodes, then converts the picture due for display.
  void DecodeForDisplay(const SOutputTarget& image, bool decode);

  // ---- Output into the program's images ----
  // The image forms of OutputPicture, DecodeToImage and DecodeForDisplay.
  // What is written follows the kind of the image, not outputFormat:
  //   memory image or RGB surface, 32 bits  32-bit RGB
  //   memory image or RGB surface, 24 bits  24-bit RGB (not DecodeToImage,
  //                                         whose RGB output is 32-bit only)
  //   CYuvImage of sub-type 3 (4:2:0)       Y, U, V planes as the image holds them
  //   YUY2 surface (format 3 or 4)          packed YUY2 at the surface pitch
  //   YV12 overlay (format 5)               Y, then V, then U at the surface pitch
  // The image is locked for the conversion only and unlocked after it.
  // Refused with E_FAIL, nothing written, when the stores are not made yet
  // (SetOutputScale), the image is not outputWidth x outputHeight, its kind
  // is none of the above, its rows cannot hold a picture row, or its lock
  // gives nothing. DecodeToImage and DecodeForDisplay check the image before
  // decoding, so a refused image leaves the decoder and the stream untouched;
  // only a lock that fails after the decoding, or a new picture size the
  // decoding applied (DecodeToImage), leaves the picture decoded.
  // S_OK when the picture was written.
  HRESULT OutputPicture(CBaseImage& image);
  HRESULT DecodeToImage(CBaseImage& image);
  HRESULT DecodeForDisplay(CBaseImage& image, bool decode);
  // Reads one intra picture keeping only DC values (one per 8x8 block).
  bool DecodeDcImage(std::int16_t* luma, std::int16_t* cb, std::int16_t* cr);

  // ---- RGB path of level 0 ----
  void ConvertToRgb32(std::uint8_t* const planes[3], std::uint8_t* bits, std::int64_t pitch);

  // ---- State ----
  CBitWindow bitWindow;
  int fault = 0;
  std::int16_t* dcPlanes[3] = {};
  std::uint8_t* deinterlacePlanes[3] = {};
  std::int32_t quantMatrix[4][64] = {};
  int load_intra_quantiser_matrix = 0, load_non_intra_quantiser_matrix = 0;
  int load_chroma_intra_quantiser_matrix = 0, load_chroma_non_intra_quantiser_matrix = 0;
  int q_scale_type = 0, alternate_scan = 0, quantiser_scale = 0;
  std::int16_t* blocks[8] = {};
  std::uint8_t* backwardRef[3] = {};
  std::uint8_t* forwardRef[3] = {};
  std::uint8_t* bFrame[3] = {};
  std::uint8_t* writePlanes[3] = {};
  std::uint8_t* outputWork[4] = {};
  int chromaWidth = 0;
  int upsampleBounds[4] = {};
  std::int64_t lumaSize = 0;
  int outputOffsets[3] = {};
  std::int64_t outputRowBytes[2] = {};
  int codedWidth = 0, codedHeight = 0, outputWidth = 0, outputHeight = 0;
  int frameRate1024 = 1024, bit_rate_value = 0, video_format = 0;
  std::int64_t gopPacketPosition = 0;
  std::uint8_t* displayPlanes[3] = {};
  int scaleShift = 0;
  std::int64_t outputPitch = 0;
  int blockSize = 16, lumaWidth = 0, lumaHeight = 0, scaledChromaWidth = 0, scaledChromaHeight = 0;
  int blockCount = 6, secondField = 0;
  int horizontal_size = 0, vertical_size = 0, mbWidth = 0, mbHeight = 0;
  int progressive_sequence = 1, chroma_format = 1;
  int picture_coding_type = 0, temporal_reference = 0;
  int f_code[2][2] = {};
  int picture_structure = 3, frame_pred_frame_dct = 1, progressive_frame = 1;
  int concealment_motion_vectors = 0, intra_dc_precision = 0, top_field_first = 0, repeat_first_field = 0;
  int intra_vlc_format = 0, vbv_delay = 0;
  int full_pel_forward_vector = 0, forward_f_code = 0, full_pel_backward_vector = 0, backward_f_code = 0;
  int outputFormat = 0;
  std::uint32_t gopTimeCode = 0;
  int isMpeg2 = 0;
  bool isSystemStream = false;
  int aspect_ratio_information = 2;
  // The CPU level whose routines this decoder uses.
  int cpuLevel = 0;
  // Whether the last decoded picture was a B picture (GetPlanes).
  bool lastWasB = false;

 private:
  friend class CPictureDecoding;
  void ApplySequenceSize();
  // ReadSequenceStart's search; the first refused header is kept in refused.
  void ReadSequenceStartCodes(std::unique_ptr<EMyFileFormatError>& refused);
  // Whether the header's size differs from the stores' (applied at the
  // next decode).
  bool SizeChangePending() const;
  // Makes the stores again at the header's size, the same scale, format
  // and kind of rows.
  void RebuildStores();
  // A B picture that cannot be decoded for want of a reference picture.
  bool SkipsBPicture() const;
  void AllocateStores();
  void FreeStores();
  void ComputeSizes();
  void DecodeCore();
  void BaseWritePlanes(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr) const;
  void ConvertPlanes(std::uint8_t* const planes[3], const SOutputTarget& image, bool displayPath);
  // Points displayPlanes at the picture due for display (blend-deinterlaced
  // for an interlaced sequence). false when there are no stores.
  bool PrepareDisplayPlanes();
  bool PrepareDisplayPlanes(std::uint8_t* const show[3]);

  // Not an output format of SetOutputScale: the layout of a YV12 surface
  // (Y rows at the pitch, then Cr, then Cb at half the pitch), whatever the
  // pitch. Only the image forms write it.
  static constexpr int kOutputYv12Surface = -1;
  // Writes planes (outputWidth x outputHeight) into the target in the given
  // format (kOutput* or kOutputYv12Surface; unknown codes give 24-bit RGB).
  // decodeOrderRgb: 32-bit RGB of the picture just decoded, which takes the
  // RGB path of level 0 at full size.
  void WritePlanes(std::uint8_t* const planes[3], const SOutputTarget& target, int format, bool decodeOrderRgb);
  static void CopyPlanesYv12(std::uint8_t* destination, std::uint8_t* const planes[3], int width, int height,
                             std::int64_t pitch);
  // The format an image takes (see the image forms), or false when the
  // image is refused.
  bool ChooseImageFormat(CBaseImage& image, bool allowRgb24, int* format) const;
  HRESULT ConvertIntoImage(std::uint8_t* const planes[3], CBaseImage& image, bool allowRgb24, bool decodeOrderRgb);

  void Construct(int cpuLevel);

  std::unique_ptr<CVideoBitSource> m_ownedSource;  // the demultiplexer adapter
  CVideoBitSource* m_source;
  bool m_storesAllocated = false;
  bool m_scaleSet = false;
  // The pitch SetOutputScale was given (0: none).
  std::int64_t m_callerPitch = 0;
  // Reference pictures NextPicture has returned since the decoder started,
  // made its stores again or was moved to a new group of pictures
  // (NextPicture with the group flag), and since the last group header;
  // both saturate at 2.
  int m_referencesHeld = 0;
  int m_referencesInGroup = 0;
  // The frame store the last decoded picture went into (base pointers).
  std::uint8_t* m_decodedPlanes[3] = {};
};
