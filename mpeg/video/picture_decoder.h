#pragma once
// The decoding core of one coded picture: slices, macroblocks, blocks,
// motion vectors and the reconstruction into the frame stores of a
// CMpegVideoDecoder. One object lives for one picture (both fields of a
// field picture); it holds the per-picture and per-slice state (motion
// vector and DC predictors) and the routines of the decoder's CPU level.

#include <cstddef>
#include <cstdint>

#include "mpeg/video/bit_reader.h"
#include "mpeg/video/idct.h"
#include "mpeg/video/motion_compensation.h"

class CMpegVideoDecoder;

class CPictureDecoding {
 public:
  explicit CPictureDecoding(CMpegVideoDecoder& decoder);

  // Decodes the current picture (and, for a field picture, reads and
  // decodes its second field).
  void DecodePicture();

  // Stand-alone decoders, shared with the DC-only decoding.
  int ReadMacroblockAddressIncrement();
  int ReadMacroblockType();
  int ReadCodedBlockPattern();
  int ReadDcDifferential(bool luma);
  int ReadQuantiserScale();
  // Decodes one block of coefficients into block (cleared by the caller).
  // intra: the DC coefficient comes first (with predictor cc). storeAc false
  // parses the AC coefficients without storing them. Returns false with
  // `fault` 1 on a coefficient error. *acPresent tells whether a coefficient
  // other than the one at raster position 0 was stored.
  bool DecodeBlock(std::int16_t* block, bool intra, int cc, bool chroma, bool* acPresent);
  // Parses the AC coefficients of an intra block (its DC term already read).
  bool SkipIntraAc(std::int16_t* block);
  // One motion vector into pmv (horizontal, vertical).
  void ReadMotionVector(int* pmv, int hrSize, int vrSize, bool dualPrime, bool fieldScaling, bool fullPel);
  void ReadMotionVectors(int s, int count, bool fieldFormat, bool dualPrime, bool fieldScaling);

  int dcPredictor[3] = {};
  int PMV[2][2][2] = {};
  int motionVerticalFieldSelect[2][2] = {};
  int dmvector[2] = {};

 private:
  // The decoders above on a local window (the loops' own); the Read forms
  // take one for the call.
  int MacroblockAddressIncrement(CBitCursor& bits);
  int MacroblockType(CBitCursor& bits);
  int CodedBlockPattern(CBitCursor& bits);
  int DcDifferential(CBitCursor& bits, bool luma);
  int QuantiserScale(CBitCursor& bits);
  bool DecodeBlockIn(CBitCursor& bits, std::int16_t* block, bool intra, int cc, bool chroma, bool* acPresent);
  void MotionVector(CBitCursor& bits, int* pmv, int hrSize, int vrSize, bool dualPrime, bool fieldScaling,
                    bool fullPel);
  void MotionVectors(CBitCursor& bits, int s, int count, bool fieldFormat, bool dualPrime, bool fieldScaling);
  // MotionVectors for the vectors other than one frame vector (field,
  // dual-prime and two-vector forms).
  void FieldMotionVectors(CBitCursor& bits, int s, int count, bool fieldFormat, bool dualPrime, bool fieldScaling);
  // MotionVector for one kind of vector.
  template <bool kDualPrime, bool kFieldScaling, bool kFullPel>
  void MotionVectorOf(CBitCursor& bits, int* pmv, int hrSize, int vrSize);
  bool DecodeCoefficients(CBitCursor& bits, std::int16_t* block, bool intra, const std::int32_t* weights,
                          bool* acPresent);
  // For each scan index of the current scan, the raster position and the
  // entry of matrix matrixIndex (0..3, as quantMatrix) times the current
  // quantiser_scale, packed as weight << 8 | position; made again when
  // quantiser_scale has changed since the last call.
  // paired: the positions of a block stored in the order of
  // Avx2BlockPosition, for the transform that takes such blocks.
  const std::int32_t* ScanWeights(int matrixIndex, bool paired);
  // ScanWeights when the entries are to be made.
  const std::int32_t* MakeScanWeights(int matrixIndex, bool paired);
  // Forgets the weights (new headers may bring another scan or matrices).
  void ResetScanWeights();
  // The coded blocks (cbp) of a macroblock of an I, P or B picture: each
  // block cleared, its DC term (intra) and its coefficients decoded;
  // m_acPresent set. False with `fault` 1 on a coefficient error.
  template <bool kIntra, bool kMpeg2, bool kTable15>
  bool DecodeBlocksOf(CLocalBitWindow& window, int cbp);
  // Where the coded blocks of a macroblock are added: block k's first
  // sample at base[k] (luma: lumaOrigin plus its column and row offsets)
  // with lines stride apart.
  struct SBlockPlaces {
    std::uint8_t* lumaOrigin;
    std::ptrdiff_t lumaDown;  // from blocks 0 and 1 to blocks 2 and 3
    int lumaStride;
    std::uint8_t* chroma[2];
    int chromaStride;
  };
  // DecodeBlocksOf with each block transformed and added at its place as
  // soon as it is decoded (after the macroblock's prediction), through the
  // one block m_block, which it leaves cleared. For full-size pictures with
  // the paired transform.
  template <bool kIntra, bool kMpeg2, bool kTable15>
  bool DecodeAndAddBlocksOf(CLocalBitWindow& window, int cbp, const SBlockPlaces& places);
  using AddBlocksRoutine = bool (CPictureDecoding::*)(CLocalBitWindow& window, int cbp, const SBlockPlaces& places);
  // The prediction part of ReconstructMacroblock; the macroblock's
  // position in samples into bx, by.
  void PredictMacroblockAt(int address, int type, int motionType, int* bxOut, int* byOut);
  // The blocks' places of the macroblock at (bx, by).
  SBlockPlaces BlockPlaces(int bx, int by, int dctType) const;
  // Picks the DecodeBlocksOf forms of the current picture.
  void SelectBlockDecoding();
  bool RunSlices();
  bool DecodeSlice(int address);
  // A coded macroblock's header: macroblock_type, motion_type, dct_type,
  // quantiser_scale_code, the motion vectors and coded_block_pattern.
  struct SMacroblockHeader {
    int type;
    int motionType;
    int dctType;
    int cbp;
  };
  bool ReadMacroblockHeader(CLocalBitWindow& window, SMacroblockHeader* header);
  int ResetPredictions(int type, int motionType);
  bool DecodeCodedMacroblock(CLocalBitWindow& bits, int address);
  void DecodeSkippedMacroblock(int address);
  void ReconstructMacroblock(int address, int type, int motionType, int dctType, int cbp);
  // The frame-motion prediction of a macroblock of a frame picture, moved
  // by (vx, vy) half samples of the stored picture, when the source blocks
  // lie inside the reference with their half-sample neighbours in luma and
  // chroma (as good as every block): the kernels straight on the planes,
  // without the placement of Predict. False, with nothing predicted, near
  // the edges.
  bool PredictFrameBlockInside(std::uint8_t* const ref[3], int bx, int by, int vx, int vy, bool average);
  // The source blocks of a full-size macroblock moved by (vx, vy) half
  // samples of ref, with the kernel modes' half-sample bits; false when a
  // block or its half-sample neighbours leave the picture.
  struct SMacroblockSource {
    const std::uint8_t* from[3];
    int lumaMode;
    int chromaMode;
  };
  bool MacroblockSourceInside(std::uint8_t* const ref[3], int bx, int by, int vx, int vy,
                              SMacroblockSource* source) const;
  // The same for a whole macroblock at full size, in one kernel call.
  // to: the macroblock's place in the planes written.
  bool PredictMacroblockInside(std::uint8_t* const to[3], std::uint8_t* const ref[3], int bx, int by, int vx, int vy,
                               bool average);
  void FormFramePrediction(std::uint8_t* const ref[3], int s, int motionType, bool average, int bx, int by);
  void FormFieldPrediction(int s, int motionType, bool average, int bx, int by);
  void Predict(std::uint8_t* const ref[3], int sourceField, int destinationField, int lx, int lx2, int w, int h,
               int x, int y, int dx, int dy, bool average);
  void SetWritePlanes(std::uint8_t* const base[3]);
  void ResetSliceState();

  CMpegVideoDecoder& d;
  CBitWindow& bw;
  IdctRoutine m_idct8;
  PredictRoutine m_predict;
  PredictMacroblockRoutine m_predictMacroblock;
  PredictBidirectionalRoutine m_predictBidirectional;
  AddBlockRoutine m_addBlock;
  AddDcRoutine m_addDc;
  // The 8x8 transform and the adding together, where the level has it.
  void (*m_idctAdd)(std::int16_t* block, std::uint8_t* destination, int stride, bool intra) = nullptr;
  int m_mbCount = 0;
  // The last reconstructed macroblock's address, column and row.
  int m_placeAddress = -2;
  int m_placeColumn = 0;
  int m_placeRow = 0;
  bool m_isP = false;
  // Kept from the last coded macroblock for skipped macroblocks.
  int m_lastType = 0;
  int m_lastMotionType = 0;
  bool m_acPresent[6] = {};
  using BlocksRoutine = bool (CPictureDecoding::*)(CLocalBitWindow& window, int cbp);
  // Null for D pictures, whose blocks go through DecodeBlock.
  BlocksRoutine m_decodeIntraBlocks = nullptr;
  BlocksRoutine m_decodeNonIntraBlocks = nullptr;
  // Set where the blocks are added as they are decoded (DecodeAndAddBlocksOf).
  AddBlocksRoutine m_addIntraBlocks = nullptr;
  AddBlocksRoutine m_addNonIntraBlocks = nullptr;
  // The block of DecodeAndAddBlocksOf, all 0 between blocks.
  alignas(32) std::int16_t m_block[64] = {};
  struct SScanWeights {
    int q = -1;  // the quantiser_scale the entries were made for; -1 none
    std::int32_t entry[64];
  };
  SScanWeights m_scanWeights[2][4];  // [paired][matrix]
  // The blocks of DecodeBlocksOf are stored in the order of
  // Avx2BlockPosition, for m_idctAdd.
  bool m_pairedBlocks = false;
};

// (v + (v > 0)) >> 1 and (3 v + (v > 0)) >> 1 based dual-prime vectors of
// ISO/IEC 13818-2 7.6.3.6. frame: frame picture (then v1 and v2), else
// field picture (v1 only, topField chooses the shift).
void DualPrimeVectors(int mx, int my, const int dmv[2], bool frame, bool topFieldFirst, bool topField, int v1[2],
                      int v2[2]);
