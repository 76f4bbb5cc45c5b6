// Sequence, group of pictures, picture and slice headers of the video
// decoder.
#include "mpeg/video/sequence_headers.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/core/my_error.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// The i-th byte read goes to the matrix position that scan table 0 gives for i. Table 0 is used
// whatever alternate_scan says.
void LoadMatrix(CBitWindow& bw, std::int32_t* matrix) {
  for (int i = 0; i < 64; ++i) {
    matrix[kScanTables[0][i]] = static_cast<std::int32_t>(bw.Get(8));
  }
}

}  // namespace

// Keeps the first refusal outside the reading loop, so that it outlives the exception that ends
// the loop. When the data run out after a header was refused, the caller gets that format error,
// which tells more than a bare end of file.
void CMpegVideoDecoder::ReadSequenceStart() {
  std::unique_ptr<EMyFileFormatError> refused;
  try {
    ReadSequenceStartCodes(refused);
  } catch (const EMyFileEnd&) {
    if (refused) {
      throw EMyFileFormatError(*refused);
    }
    throw;
  }
}

void CMpegVideoDecoder::ReadSequenceStartCodes(std::unique_ptr<EMyFileFormatError>& refused) {
  for (;;) {
    bitWindow.NextStartCode();
    const std::uint32_t code = bitWindow.Peek32();
    bitWindow.Consume(32);
    // These two codes belong to the system layer, so meeting one shows that the data are not a
    // bare video stream. The flag keeps the source from being told again at each later pack.
    if (code == kPackStartCode || code == kVideoStreamStartCode) {
      if (!isSystemStream) {
        isSystemStream = true;
        m_source->SetSystemStream();
      }
    } else if (code == kSequenceHeaderCode) {
      // A damaged first header: the next one may serve; the stream is
      // refused only when none does.
      try {
        ReadSequenceHeader();
        return;
      } catch (const EMyFileFormatError& error) {
        if (!refused) {
          refused = std::make_unique<EMyFileFormatError>(error);
        }
        // Back to the state before any header. A size of 0 makes the next ReadSequenceHeader throw
        // on failure instead of restoring these damaged values. The other three are set by the
        // sequence extension alone, so an MPEG-1 header after a refused 4:2:2 one would otherwise
        // inherit its chroma format and be refused too.
        horizontal_size = vertical_size = 0;
        isMpeg2 = 0;
        progressive_sequence = 1;
        chroma_format = 1;
      }
    }
  }
}

// Reads the fields behind the already consumed start code, then the extensions, and judges the
// result only at the end. With no earlier header in force a bad one throws; otherwise the saved
// state returns and decoding goes on as if the header had not come.
void CMpegVideoDecoder::ReadSequenceHeader() {
  CBitWindow& bw = bitWindow;
  // A damaged repeat of the header is passed over while a valid one is in
  // force: everything it sets is kept to be put back.
  struct SSequenceState {
    int horizontal_size, vertical_size, aspect_ratio_information, frameRate1024, bit_rate_value, video_format;
    int isMpeg2, progressive_sequence, chroma_format;
    int loads[4];
    std::int32_t quantMatrix[4][64];
  };
  const bool haveSequence = horizontal_size > 0 && vertical_size > 0;
  SSequenceState saved{horizontal_size, vertical_size, aspect_ratio_information, frameRate1024, bit_rate_value,
                       video_format, isMpeg2, progressive_sequence, chroma_format,
                       {load_intra_quantiser_matrix, load_non_intra_quantiser_matrix,
                        load_chroma_intra_quantiser_matrix, load_chroma_non_intra_quantiser_matrix},
                       {}};
  std::memcpy(saved.quantMatrix, quantMatrix, sizeof(quantMatrix));
  horizontal_size = static_cast<int>(bw.Get(12));
  vertical_size = static_cast<int>(bw.Get(12));
  aspect_ratio_information = static_cast<int>(bw.Get(4));
  frameRate1024 = kFrameRate1024[bw.Get(4)];
  bit_rate_value = static_cast<int>(bw.Get(18));
  bw.Consume(1);   // marker_bit
  bw.Consume(10);  // vbv_buffer_size_value
  bw.Consume(1);   // constrained_parameters_flag
  load_intra_quantiser_matrix = static_cast<int>(bw.Get(1));
  if (load_intra_quantiser_matrix) {
    LoadMatrix(bw, quantMatrix[0]);
  } else {
    for (int i = 0; i < 64; ++i) {
      // Copied index by index, so the default table has to be in the order LoadMatrix leaves
      // behind, not in scan order.
      quantMatrix[0][i] = kDefaultIntraMatrix[i];
    }
  }
  load_non_intra_quantiser_matrix = static_cast<int>(bw.Get(1));
  if (load_non_intra_quantiser_matrix) {
    LoadMatrix(bw, quantMatrix[1]);
  } else {
    for (int i = 0; i < 64; ++i) {
      quantMatrix[1][i] = 16;
    }
  }
  // The chroma matrices follow the luma ones until a quant matrix extension sends their own.
  for (int i = 0; i < 64; ++i) {
    quantMatrix[2][i] = quantMatrix[0][i];
    quantMatrix[3][i] = quantMatrix[1][i];
  }
  // Has to come before the size check: a width of 4096 has twelve low bits of 0 here and becomes
  // valid only when the extension adds its upper bits.
  ReadExtensionsAndUserData();
  // The frame stores hold 4:2:0 pictures only; 4:2:2 and 4:4:4 streams are
  // refused rather than decoded into them. A size of 0 is no picture.
  if (chroma_format != 1 || horizontal_size <= 0 || vertical_size <= 0) {
    if (!haveSequence) {
      EMyFileFormatError error;
      error.FormatMessage("The video sequence header is not one the decoder can use (%d x %d, chroma format %d).",
                          horizontal_size, vertical_size, chroma_format);
      throw error;
    }
    // A field added to what the header or its sequence extension sets must be saved and put back
    // here as well. The size is the old one again, so ApplySequenceSize is not called.
    horizontal_size = saved.horizontal_size;
    vertical_size = saved.vertical_size;
    aspect_ratio_information = saved.aspect_ratio_information;
    frameRate1024 = saved.frameRate1024;
    bit_rate_value = saved.bit_rate_value;
    video_format = saved.video_format;
    isMpeg2 = saved.isMpeg2;
    progressive_sequence = saved.progressive_sequence;
    chroma_format = saved.chroma_format;
    load_intra_quantiser_matrix = saved.loads[0];
    load_non_intra_quantiser_matrix = saved.loads[1];
    load_chroma_intra_quantiser_matrix = saved.loads[2];
    load_chroma_non_intra_quantiser_matrix = saved.loads[3];
    std::memcpy(quantMatrix, saved.quantMatrix, sizeof(quantMatrix));
    return;
  }
  ApplySequenceSize();
}

// Handles extensions and user data in whatever order they come and stops at the first other start
// code. That code is only peeked at, not consumed, so the caller's own loop meets it next.
std::uint32_t CMpegVideoDecoder::ReadExtensionsAndUserData() {
  CBitWindow& bw = bitWindow;
  for (;;) {
    bw.NextStartCode();
    const std::uint32_t code = bw.Peek32();
    if (code == kExtensionStartCode) {
      bw.Consume(32);
      switch (bw.Get(4)) {
        case 1: ReadSequenceExtension(); break;
        case 2: ReadSequenceDisplayExtension(); break;
        case 3: ReadQuantMatrixExtension(); break;
        case 4: SkipExtension4(); break;
        case 7: ReadPictureDisplayExtension(); break;
        case 8: ReadPictureCodingExtension(); break;
        default: break;  // passed over by the next start code search
      }
    } else if (code == kUserDataStartCode) {
      bw.Consume(32);
    } else {
      return code;
    }
  }
}

void CMpegVideoDecoder::ReadSequenceExtension() {
  CBitWindow& bw = bitWindow;
  isMpeg2 = 1;
  bw.Consume(8);  // profile_and_level_indication
  progressive_sequence = static_cast<int>(bw.Get(1));
  chroma_format = static_cast<int>(bw.Get(2));
  // The mask keeps the header's 12 bits and drops upper bits set before. Low bits 904 with an
  // extension value of 1 give 904 + 4096 = 5000.
  horizontal_size = (horizontal_size & 0xFFF) | static_cast<int>(bw.Get(2) << 12);
  vertical_size = (vertical_size & 0xFFF) | static_cast<int>(bw.Get(2) << 12);
  bw.Consume(12);  // bit_rate_extension
  bw.Consume(1);   // marker_bit
  bw.Consume(8);   // vbv_buffer_size_extension
  bw.Consume(1);   // low_delay
  bw.Consume(2);   // frame_rate_extension_n
  bw.Consume(5);   // frame_rate_extension_d
}

void CMpegVideoDecoder::ReadSequenceDisplayExtension() {
  CBitWindow& bw = bitWindow;
  video_format = static_cast<int>(bw.Get(3));
  if (bw.Get(1)) {  // colour_description
    bw.Consume(24);
  }
  bw.Consume(14);  // display_horizontal_size
  bw.Consume(1);   // marker_bit
  bw.Consume(14);  // display_vertical_size
}

void CMpegVideoDecoder::ReadQuantMatrixExtension() {
  CBitWindow& bw = bitWindow;
  // A matrix whose flag is 0 stays as it is. A new luma matrix is also copied to its chroma
  // partner, so the chroma loads must stay last: done earlier, they would be overwritten by these
  // copies.
  if ((load_intra_quantiser_matrix = static_cast<int>(bw.Get(1))) != 0) {
    LoadMatrix(bw, quantMatrix[0]);
    for (int i = 0; i < 64; ++i) {
      quantMatrix[2][i] = quantMatrix[0][i];
    }
  }
  if ((load_non_intra_quantiser_matrix = static_cast<int>(bw.Get(1))) != 0) {
    LoadMatrix(bw, quantMatrix[1]);
    for (int i = 0; i < 64; ++i) {
      quantMatrix[3][i] = quantMatrix[1][i];
    }
  }
  if ((load_chroma_intra_quantiser_matrix = static_cast<int>(bw.Get(1))) != 0) {
    LoadMatrix(bw, quantMatrix[2]);
  }
  if ((load_chroma_non_intra_quantiser_matrix = static_cast<int>(bw.Get(1))) != 0) {
    LoadMatrix(bw, quantMatrix[3]);
  }
}

void CMpegVideoDecoder::SkipExtension4() {
  // copyright_flag, copyright_identifier, original_or_copy, reserved and
  // the copyright number: 84 bits of rights information.
  for (int left = 84; left > 0; left -= 28) {
    bitWindow.Consume(left < 28 ? left : 28);
  }
}

// The number of offsets is not in the stream but follows from progressive_sequence and the picture
// coding extension, which must therefore have been read before. A progressive sequence with
// repeat_first_field and top_field_first set has 3 offsets of 34 bits, 102 in all.
void CMpegVideoDecoder::ReadPictureDisplayExtension() {
  int offsets;
  if (progressive_sequence) {
    offsets = repeat_first_field ? (top_field_first ? 3 : 2) : 1;
  } else if (picture_structure != 3) {
    offsets = 1;
  } else {
    offsets = repeat_first_field ? 3 : 2;
  }
  for (int i = 0; i < offsets; ++i) {
    bitWindow.Consume(16);  // frame_centre_horizontal_offset
    bitWindow.Consume(1);
    bitWindow.Consume(16);  // frame_centre_vertical_offset
    bitWindow.Consume(1);
  }
}

void CMpegVideoDecoder::ReadPictureCodingExtension() {
  CBitWindow& bw = bitWindow;
  f_code[0][0] = static_cast<int>(bw.Get(4));
  f_code[0][1] = static_cast<int>(bw.Get(4));
  f_code[1][0] = static_cast<int>(bw.Get(4));
  f_code[1][1] = static_cast<int>(bw.Get(4));
  intra_dc_precision = static_cast<int>(bw.Get(2));
  picture_structure = static_cast<int>(bw.Get(2));
  top_field_first = static_cast<int>(bw.Get(1));
  frame_pred_frame_dct = static_cast<int>(bw.Get(1));
  concealment_motion_vectors = static_cast<int>(bw.Get(1));
  q_scale_type = static_cast<int>(bw.Get(1));
  intra_vlc_format = static_cast<int>(bw.Get(1));
  alternate_scan = static_cast<int>(bw.Get(1));
  repeat_first_field = static_cast<int>(bw.Get(1));
  bw.Consume(1);  // chroma_420_type
  progressive_frame = static_cast<int>(bw.Get(1));
  if (bw.Get(1)) {  // composite_display_flag
    bw.Consume(20);
  }
}

// Each item is a 1 bit followed by 8 bits of data, and a 0 bit ends the list. One item thus takes
// 10 bits with the end mark and gives a count of 1; an empty list takes 1 bit.
int CMpegVideoDecoder::SkipExtraBitInformation() {
  int count = 0;
  while (bitWindow.Peek(1)) {
    bitWindow.Consume(9);
    ++count;
  }
  bitWindow.Consume(1);
  return count;
}

int CMpegVideoDecoder::ReadSliceHeader() {
  CBitWindow& bw = bitWindow;
  int extension = 0;
  // Slice start codes count up to 0xAF, that is 175 macroblock rows or 2800 lines. Taller pictures
  // carry 3 more bits of the row, which are returned to the caller; other pictures return 0.
  if (isMpeg2 && vertical_size > 2800) {
    extension = static_cast<int>(bw.Get(3));
  }
  const int code = static_cast<int>(bw.Get(5));
  if (isMpeg2) {
    // A code of 10 gives a scale of 10 in MPEG-1 and 20 in MPEG-2 with the linear scale; with
    // q_scale_type set the table decides.
    quantiser_scale = q_scale_type ? kNonLinearQuantiserScale[code] : 2 * code;
  } else {
    quantiser_scale = code;
  }
  // The 9 bits also fit MPEG-1, where a 1 bit and 8 bits of extra information stand here, so both
  // kinds of stream share this path.
  if (bw.Peek(1)) {
    bw.Consume(9);  // slice_extension_flag, intra_slice, slice_picture_id_enable, slice_picture_id
    SkipExtraBitInformation();
  } else {
    bw.Consume(1);
  }
  return extension;
}

// Every exception of the search, the end of the data included, becomes 0, which NextPicture hands
// on as its own result.
int CMpegVideoDecoder::FindGopStart() {
  try {
    return bitWindow.FindStartCode(kGroupStartCode) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Returns 1 with the header fields of a wanted picture set and its slices still to be read, or 0
// at a sequence end code or when no group is found. A typeFilter of 0 takes every type, 5 takes
// types 1 and 2, other values that one type; `group` counts only with type 1. Slices of pictures
// not decoded fall to the default case and are passed over.
int CMpegVideoDecoder::NextPicture(int typeFilter, bool group) {
  CBitWindow& bw = bitWindow;
  auto readGroup = [&]() {
    gopPacketPosition = m_source->GetVideoPacketPosition();
    gopTimeCode = bw.Get(27);
    m_referencesInGroup = 0;
    ReadExtensionsAndUserData();
  };
  if (typeFilter == 1 && group) {
    if (!FindGopStart()) {
      return 0;
    }
    // A new group elsewhere in the stream (a seek): the stores hold no
    // reference picture of it.
    m_referencesHeld = 0;
    readGroup();
  }
  for (;;) {
    bw.NextStartCode();
    const std::uint32_t code = bw.Peek32();
    bw.Consume(32);
    switch (code) {
      case kPictureStartCode: {
        temporal_reference = static_cast<int>(bw.Get(10));
        picture_coding_type = static_cast<int>(bw.Get(3));
        vbv_delay = static_cast<int>(bw.Get(16));
        if (picture_coding_type == 2 || picture_coding_type == 3) {
          full_pel_forward_vector = static_cast<int>(bw.Get(1));
          forward_f_code = static_cast<int>(bw.Get(3));
        }
        if (picture_coding_type == 3) {
          full_pel_backward_vector = static_cast<int>(bw.Get(1));
          backward_f_code = static_cast<int>(bw.Get(3));
        }
        SkipExtraBitInformation();
        ReadExtensionsAndUserData();
        if (picture_coding_type == 3 && SkipsBPicture()) {
          break;  // predicted from a picture the decoder does not hold
        }
        if (typeFilter == 0 || typeFilter == picture_coding_type ||
            (typeFilter == 5 && (picture_coding_type == 1 || picture_coding_type == 2))) {
          if (picture_coding_type != 3) {
            // A reference picture handed to the caller, who decodes it or
            // walks past it on purpose: the B pictures after it are
            // decodable (or counted) again. A reference that the filter
            // passes over is not counted.
            m_referencesHeld = std::min(m_referencesHeld + 1, 2);
            // Two is enough because a B picture is predicted from at most two references. After a
            // seek the count of held ones goes 0, 1, 2 and then stays at 2.
            m_referencesInGroup = std::min(m_referencesInGroup + 1, 2);
          }
          return 1;
        }
        break;
      }
      case kSequenceHeaderCode:
        ReadSequenceHeader();
        break;
      case kSequenceEndCode:
        return 0;
      case kGroupStartCode:
        readGroup();
        break;
      default:
        break;
    }
  }
}
