/*
 * Plays MPEG video and audio through three owned layers: a demultiplexer reads the stream, and a
 * video decoder reads through the demultiplexer. Open builds them and measures the duration from
 * the first and last GOP time codes, and the time-based seeks turn that into an estimated byte
 * position. Every seek then moves the demultiplexer, empties the decoder's bit window and looks
 * for a picture from which decoding can start. Playback expects the decoder to stand on a picture
 * whose header is read but whose data is not yet decoded, so most steps decode first and then
 * advance. Exceptions from the lower layers are turned into result codes here.
 */
#include "mpeg/readers/mpeg_file_reader.h"

#include <algorithm>
#include <exception>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/gop_time_code.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/video/aspect_ratio.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

// Picture filters of the decoder's NextPicture.
constexpr int kAnyPicture = 0;
constexpr int kIPicture = 1;
constexpr int kIOrPPicture = 5;

// FindPicture search words.
constexpr int kForwardAllFirstField = CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kAcceptB |
                                      CMpegDemuxer::kFirstFieldOfPair | CMpegDemuxer::kFieldPairs;  // 0x37
// B pictures are left out because MPEG-1 and MPEG-2 never predict from them, so a find with this
// word lands only on a picture that can serve as a reference.
constexpr int kBackwardReference =
    CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kSearchBackward | CMpegDemuxer::kFieldPairs;  // 0x2D
constexpr int kBackwardAll = CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kAcceptB |
                             CMpegDemuxer::kSearchBackward | CMpegDemuxer::kFieldPairs;  // 0x2F

// How deep the reference chain may recurse: a P chain longer than this is
// not a stream this reader can step through.
constexpr int kMaxChainDepth = 200;
// Comes to 402: the top call plus two chains of at most 200 calls each, since a B picture walks
// back once for each of its two references.
constexpr int kMaxChainSteps = 2 * kMaxChainDepth + 2;

// Runs body; an exception of the layers below gives onError.
template <typename Body>
HRESULT Guarded(HRESULT onError, Body body) {
  // A value returned by body passes through unchanged, so a body can return 1 for "not found"
  // while exceptions give a different code. All exceptions caught here share one code; methods
  // that must tell the end of the file apart have their own handlers.
  try {
    return body();
  } catch (const EMyError&) {
    return onError;
  } catch (const std::exception&) {
    return onError;
  }
}

}  // namespace

// The constructor and destructor are defined here because the header only forward-declares the
// types its unique_ptr members own, and destroying those needs the complete types.
CMpegFileReader::CMpegFileReader() = default;

CMpegFileReader::~CMpegFileReader() { Close(); }

void CMpegFileReader::Close() {
  // The decoder reads through the demultiplexer, which reads the stream:
  // they go in that order.
  m_decoder.reset();
  m_demuxer.reset();
  m_stream.reset();
}

void CMpegFileReader::Repositioned() {
  // Bits already buffered belong to the old position; without this the decoder would go on with
  // them before reading from the new one.
  if (m_decoder) m_decoder->ResetBitWindow();
}

HRESULT CMpegFileReader::Open(const std::string& path) {
  auto stream = std::make_unique<CCrtFileStream>(path, 0);
  // Returns before the other Open runs its Close, so a file that cannot be opened leaves the one
  // already open untouched.
  if (stream->GetHandle() <= 0) return 1;
  return Open(std::unique_ptr<CStream>(std::move(stream)));
}

HRESULT CMpegFileReader::Open(std::unique_ptr<CStream> stream) {
  // The old decoder and demultiplexer must go before m_stream is replaced, because the assignment
  // destroys the stream they still point to.
  Close();
  m_stream = std::move(stream);
  const HRESULT result = Guarded(E_FAIL, [&]() -> HRESULT {
    m_demuxer = std::make_unique<CMpegDemuxer>(m_stream.get());
    m_decoder = std::make_unique<CMpegVideoDecoder>(m_demuxer.get());
    // The navigation must know from the start whether it walks packets.
    m_demuxer->isMpeg2 = static_cast<std::uint8_t>(m_decoder->isMpeg2);
    m_demuxer->pesAware = m_decoder->isSystemStream ? 1 : 0;
    m_demuxer->skipAudio = 1;
    ComputeDuration();
    return S_OK;
  });
  // A failure while building or measuring drops all three objects, so m_demuxer and m_decoder are
  // either both set or both null between calls. Methods rely on this when they test one and use
  // the other.
  if (result != S_OK) {
    Close();
    return E_FAIL;
  }
  // Unlike the failure above, this keeps the objects, so the property getters still answer
  // although Open gives E_FAIL.
  if (m_durationMs <= 0) return E_FAIL;
  m_demuxer->skipAudio = 0;
  return S_OK;
}

void CMpegFileReader::ComputeDuration() {
  CMpegDemuxer& d = *m_demuxer;
  d.isMpeg2 = static_cast<std::uint8_t>(m_decoder->isMpeg2);
  d.pesAware = m_decoder->isSystemStream ? 1 : 0;
  const int rate = m_decoder->frameRate1024;
  const int fps = rate >> 10;
  int h = 0, m = 0, s = 0, p = 0;
  const int first = d.FirstGopTimeCode();
  m_firstGopTimeCode = first;
  UnpackTimeCode(first, h, m, s, p);
  const int firstMs = TimeCodeToMs(h, m, s, p, rate);
  const int firstFrame = ((h * 60 + m) * 60 + s) * fps + p;
  m_durationMs = firstMs;
  m_frameCount = firstFrame;
  int after = 0;
  const int last = d.LastGopTimeCode(after);
  UnpackTimeCode(last, h, m, s, p);
  // The count from LastGopTimeCode is added to the picture number, so the end lies beyond the
  // start of the last GOP by the pictures that follow it.
  const int lastMs = TimeCodeToMs(h, m, s, p + after, rate);
  // The search for the two time codes has moved the demultiplexer.
  Repositioned();
  // SeekToFrame refuses to work unless this is set, as it finds its picture by time codes alone.
  m_timeCodesCount = lastMs > firstMs;
  if (lastMs > firstMs) {
    m_durationMs = lastMs - firstMs;
    m_frameCount = static_cast<int>(static_cast<std::int64_t>(rate) * m_durationMs / 1024000) - firstFrame;
  } else if (m_decoder->isMpeg2 && d.navPacketsSeen && fps > 0) {
    // A DVD-style stream without usable time codes: from the file size.
    const std::int64_t sectors = m_stream->GetSize() / 2048;
    // Each 2048-byte sector counts as 146.1 / 90, about 1.62 ms, and 35000 / fps adds the time of
    // 35 pictures. At 25 fps, 100000 sectors give 162333 + 1400 = 163733 ms.
    m_durationMs = static_cast<int>(static_cast<double>(sectors) * 146.1 / 90 + 35000 / fps);
    // The rate is frames per second times 1024, hence the divisor 1024 * 1000: 25600 * 60480 ms /
    // 1024000 = 1512 pictures. The product needs 64 bits, as at 25 fps it passes the 32-bit range
    // after about 84 seconds.
    m_frameCount = static_cast<int>(static_cast<std::int64_t>(rate) * m_durationMs / 1024000);
  } else {
    // A zero duration is how Open learns that the stream could not be measured.
    m_durationMs = 0;
    m_frameCount = 0;
  }
}

HRESULT CMpegFileReader::GetVideoSize(int& width, int& height) {
  if (!m_decoder) return E_FAIL;
  width = m_decoder->codedWidth;
  height = m_decoder->codedHeight;
  // Interlaced pictures are coded as field pairs of whole macroblock rows.
  if (!m_decoder->progressive_sequence) height = (height + 31) & ~31;
  return S_OK;
}

HRESULT CMpegFileReader::SetOutputScale(int shift, int format, int pitch) {
  // Nothing is remembered without a file, and Open makes a new decoder, so the scale must be set
  // after each Open.
  if (!m_decoder) return S_OK;
  return Guarded(E_FAIL, [&]() -> HRESULT {
    m_decoder->SetOutputScale(shift, format, pitch);
    return S_OK;
  });
}

HRESULT CMpegFileReader::GetAudioFormat(int& kind, int& rate, int& layer, int& bitRate, int& channels) {
  if (!m_demuxer) return E_FAIL;
  const HRESULT result = m_demuxer->ProbeAudioFormat(kind, rate, layer, bitRate, channels);
  // Probing reads ahead in the demultiplexer, so the bit window is emptied whether or not a format
  // was found.
  Repositioned();
  return result;
}

HRESULT CMpegFileReader::SetAudioLayout(int blockSamples, int factor) {
  m_pcmBlockSamples = blockSamples;
  m_pcmFactor = factor;
  if (m_demuxer) m_demuxer->SetPcmLayout(blockSamples, factor);
  return S_OK;
}

HRESULT CMpegFileReader::SetAudioBlock(int blockSamples) {
  // The same range DecodeAudioVideo demands while it waits for a block; a larger block could never
  // be filled from the existing ring.
  if (!m_demuxer || blockSamples <= 0 || blockSamples > m_demuxer->pcmCapacity) return E_FAIL;
  m_pcmBlockSamples = blockSamples;
  m_demuxer->pcmBlockSamples = blockSamples;
  return S_OK;
}

HRESULT CMpegFileReader::SetAudioEnabled(bool enabled) {
  if (m_demuxer) m_demuxer->skipAudio = enabled ? 0 : 1;
  return S_OK;
}

HRESULT CMpegFileReader::SelectAudioStream(int number) {
  if (m_demuxer) m_demuxer->audioStreamNumber = static_cast<std::uint8_t>(number);
  return S_OK;
}

// Searches forward from the current position and does not rewind. Open leaves the reader at the
// end of the file, so a seek such as SeekToByte(0) has to come first.
HRESULT CMpegFileReader::DecodeFirstIFrame() {
  if (!m_decoder) return 1;
  return Guarded(1, [&]() -> HRESULT {
    m_demuxer->skipAudio = 1;
    m_decoder->NextPicture(kIPicture, true);
    m_decoder->DecodePicture();
    m_decoder->NextPicture(kIOrPPicture, false);
    m_demuxer->skipAudio = 0;
    return S_OK;
  });
}

HRESULT CMpegFileReader::DecodeAudioVideo(int* videoDecoded, CBaseImage* image, std::int16_t* pcm, int mode,
                                          int* endOfData) {
  if (!m_decoder) return E_FAIL;
  CMpegDemuxer& d = *m_demuxer;
  // The picture whose header is already read is decoded first; NextPicture then reads the
  // following header for the next call. Reversing the two would skip a picture.
  auto decodeVideo = [&]() {
    if (image) {
      m_decoder->DecodeForDisplay(*image, true);
    } else {
      m_decoder->DecodePicture();
    }
    m_decoder->NextPicture(kAnyPicture, false);
  };
  if (mode == kVideoOnly) {
    return Guarded(E_FAIL, [&]() -> HRESULT {
      d.skipAudio = 1;
      decodeVideo();
      return S_OK;
    });
  }
  if (mode != kAudioOnly) {
    const HRESULT video = Guarded(E_FAIL, [&]() -> HRESULT {
      if (videoDecoded) *videoDecoded = 1;
      d.skipAudio = 0;
      if (d.NeedsAudio()) decodeVideo();
      return S_OK;
    });
    // A video failure ends the call before any audio is taken and leaves *endOfData as it was.
    if (video != S_OK) return video;
  } else {
    d.skipAudio = 0;
    d.audioOnly = 1;
  }
  const HRESULT audio = Guarded(E_FAIL, [&]() -> HRESULT {
    // FillAudio reads on until a whole block is ready. The end of the data arrives as an
    // exception, which Guarded turns into E_FAIL and so ends the loop.
    while (d.TakePcm(pcm) != S_OK) {
      if (d.pcmBlockSamples <= 0 || d.pcmBlockSamples > d.pcmCapacity) return E_FAIL;  // no block can ever come
      d.FillAudio();
    }
    return S_OK;
  });
  // Set on any audio failure and not cleared on success, so the caller must zero it beforehand.
  if (audio != S_OK && endOfData) *endOfData = 1;
  return audio;
}

HRESULT CMpegFileReader::DecodeNextIFrame(CBaseImage* image) {
  if (!m_decoder) return E_FAIL;
  // Guarded is not used because it has one code for all exceptions, and here the end of the file
  // must give 1 while other errors give E_FAIL.
  try {
    m_decoder->NextPicture(kIPicture, true);
    if (image) return m_decoder->DecodeToImage(*image);
    m_decoder->DecodePicture();
    return S_OK;
  } catch (const EMyFileEnd&) {
    return 1;
  } catch (const EMyError&) {
    return E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT CMpegFileReader::SkipToPicture(int type) {
  if (!m_decoder) return E_FAIL;
  try {
    // The decoder reports a found picture as 1, while this reader's 1 means not found, so the
    // value is translated and not passed on.
    return m_decoder->NextPicture(type, true) == 1 ? S_OK : 1;
  } catch (const EMyFileEnd&) {
    return 1;
  } catch (const EMyError&) {
    return E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT CMpegFileReader::DecodeDcImage(std::int16_t* y, std::int16_t* cb, std::int16_t* cr) {
  if (!m_decoder) return E_FAIL;
  try {
    return m_decoder->DecodeDcImage(y, cb, cr) ? S_OK : E_FAIL;
  } catch (const EMyFileEnd&) {
    return 1;
  } catch (const EMyError&) {
    return E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT CMpegFileReader::DecodeInto(std::uint8_t* destination, int format) {
  if (!m_decoder || destination == nullptr) return E_FAIL;
  return Guarded(E_FAIL, [&]() -> HRESULT {
    m_decoder->OutputPicture(destination, format);
    return S_OK;
  });
}

HRESULT CMpegFileReader::GetFrameBuffers(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr, bool decodeFirst) {
  if (!m_decoder) return E_FAIL;
  return Guarded(E_FAIL, [&]() -> HRESULT {
    if (decodeFirst) m_decoder->DecodePicture();
    m_decoder->GetPlanes(y, cb, cr);
    return S_OK;
  });
}

// Needs an open file; callers check m_demuxer first.
std::int64_t CMpegFileReader::EstimatePosition(int ms) {
  const std::int64_t size = m_stream->GetSize();
  // bit_rate_value counts units of 400 bits per second, so this is half a second in bytes: 3000
  // gives 1200000 bits, 150000 bytes a second, 75000 here.
  const std::int64_t halfSecond = static_cast<std::int64_t>(m_decoder->bit_rate_value) * 400 / 8 / 2;
  // The time's share of the file, less the half second. With 90000000 bytes, a duration of 599999
  // ms and ms 60000, that is 9000000 - 75000 = 8925000. The added 1 keeps the divisor from being
  // zero, and times near the start are held at byte 0.
  return std::max<std::int64_t>(size * ms / (static_cast<std::int64_t>(m_durationMs) + 1) - halfSecond, 0);
}

HRESULT CMpegFileReader::SeekTo(int ms, bool approximate) {
  if (!m_demuxer) return E_FAIL;
  // An exact request for time 0 or less takes the approximate path below, which starts at byte 0.
  if (!approximate && ms >= 1) return SeekToTimeExact(ms);
  return Guarded(1, [&]() -> HRESULT {
    CMpegDemuxer& d = *m_demuxer;
    d.skipAudio = 1;
    const int result = d.SeekStream(EstimatePosition(ms));
    Repositioned();
    m_decoder->NextPicture(kIPicture, true);
    d.skipAudio = 0;
    m_decoder->DecodePicture();
    m_decoder->NextPicture(kIOrPPicture, false);
    // Comes last so that the audio starts again from where the pictures now stand, not from
    // packets met on the way.
    d.ResetAudio();
    return result;
  });
}

namespace {

// The pictures a GOP time code counts from 00:00:00:00 at the nominal rate
// (30 for 29.97 frames a second); with the drop-frame flag (bit 26 of the
// decoder's 27 bits) pictures 0 and 1 of every minute but each tenth are
// left out of the count, as such time codes do.
std::int64_t TimeCodePictures(int value, int nominalRate, bool dropFrame) {
  int h = 0, m = 0, s = 0, p = 0;
  UnpackTimeCode(value, h, m, s, p);
  const std::int64_t minutes = static_cast<std::int64_t>(h) * 60 + m;
  std::int64_t pictures = (minutes * 60 + s) * nominalRate + p;
  // One hour at nominal 30 has 60 minutes, 6 of them tenths: 108000 - 2 * (60 - 6) = 107892
  // pictures, which is 3600 seconds at 29.97.
  if (dropFrame) pictures -= 2 * (minutes - minutes / 10);
  return pictures;
}

}  // namespace

int CMpegFileReader::HeaderFrameNumber() const {
  const CMpegVideoDecoder& v = *m_decoder;
  // Rounds to the nearest whole rate, where a plain shift would cut: 30689 (29.97 fps) gives 30,
  // not 29. The lower bound of 1 covers a rate of zero.
  const int nominal = std::max(1, (v.frameRate1024 + 512) / 1024);
  const bool drop = (v.gopTimeCode >> 26 & 1) != 0;
  // At 25 fps, a GOP at 00:00:10:00 in a stream that begins at 00:00:02:00, with temporal
  // reference 3, gives 250 - 50 + 3 = 203.
  const std::int64_t number = TimeCodePictures(static_cast<int>(v.gopTimeCode), nominal, drop) -
                              TimeCodePictures(m_firstGopTimeCode, nominal, drop) + v.temporal_reference;
  // Any picture numbered before the first GOP becomes -1, which is below every frame SeekToFrame
  // accepts; the upper bound keeps the value within an int.
  return static_cast<int>(std::clamp<std::int64_t>(number, -1, 1 << 30));
}

HRESULT CMpegFileReader::SeekToFrame(int frame) {
  if (!m_demuxer) return E_FAIL;
  if (frame < 0 || !m_timeCodesCount) return 1;
  return Guarded(1, [&]() -> HRESULT {
    CMpegDemuxer& d = *m_demuxer;
    CMpegVideoDecoder& v = *m_decoder;
    d.skipAudio = 1;
    d.isMpeg2 = static_cast<std::uint8_t>(v.isMpeg2);
    // An I picture at or before the frame: from a byte position a little
    // before the frame's share of the file, a second further back each time
    // the first I picture found there lies after it.
    const double fps = v.frameRate1024 > 0 ? v.frameRate1024 / 1024.0 : 25.0;
    const double frameMs = frame * 1000.0 / fps;
    const std::int64_t size = m_stream->GetSize();
    const double bytesPerMs = m_durationMs > 0 ? static_cast<double>(size) / m_durationMs : 0.0;
    // For frame 500 at 25 fps the tries start at 19500 ms, then 18500, 17500 and so on. The loop
    // must end, because ms reaches 0 and position 0 either returns or breaks.
    for (int back = 0;; ++back) {
      const double ms = std::max(0.0, frameMs - 500.0 - 1000.0 * back);
      const std::int64_t position = ms <= 0 ? 0 : static_cast<std::int64_t>(ms * bytesPerMs);
      d.SeekStream(position);
      Repositioned();
      // The second argument makes the search pass a GOP header first; otherwise HeaderFrameNumber
      // would combine the new picture with a time code from before the seek.
      if (v.NextPicture(kIPicture, true) != 1) {
        if (position == 0) return 1;
        continue;
      }
      // At the start the first I picture is the earliest picture there is.
      if (HeaderFrameNumber() <= frame || position == 0) break;
    }
    // Decoding from the I picture: an I or P picture shows the reference
    // decoded before it, a B picture itself. Every picture that would show
    // one before the frame is decoded; the next one shows the frame.
    // A stream whose time codes do not number its pictures would be read
    // to its end: twenty seconds of pictures is far more than any GOP.
    const int most = static_cast<int>(fps * 20.0) + 32;
    int newestReference = -1;
    // Take stream order I2 B0 B1 P5 B3 B4 P8, numbered by display. For frame 4, everything up to
    // B3 is decoded and the loop stops on B4, which shows itself. For frame 5, B4 is decoded too
    // and it stops on P8, whose decoding brings out P5.
    for (int decoded = 0;; ++decoded) {
      if (decoded == most) return 1;
      const bool bPicture = v.picture_coding_type == 3;
      const int number = HeaderFrameNumber();
      const int shows = bPicture ? number : newestReference;
      if (shows >= frame) break;
      v.DecodePicture();
      // Updated only after the test above, since a reference picture shows the one before it and
      // not itself.
      if (!bPicture) newestReference = number;
      if (v.NextPicture(kAnyPicture, false) != 1) return 1;
    }
    d.ResetAudio();
    d.skipAudio = 0;
    return S_OK;
  });
}

HRESULT CMpegFileReader::SeekToTime(int ms) {
  if (!m_demuxer) return E_FAIL;
  return Guarded(1, [&]() -> HRESULT {
    ms = std::min(ms, m_durationMs);
    const int target = MsToTimeCode(ms, m_decoder->frameRate1024);
    const int found = m_demuxer->SeekToTimeCode(EstimatePosition(ms), target);
    Repositioned();
    if (found != 1) return 1;
    // No picture header is read here, so the time code is set by hand; GetCurrentTimeMs then
    // reports the target at once.
    m_decoder->gopTimeCode = static_cast<std::uint32_t>(target);
    return S_OK;
  });
}

int CMpegFileReader::DecodeReferenceChain(int flags, int depth) {
  if (depth == 0) m_chainSteps = 0;
  // The chain of a real stream is one walk back to an I picture per
  // reference of the picture; the bound of all steps keeps a damaged stream
  // from turning the walk into an ever-branching search.
  if (depth > kMaxChainDepth || ++m_chainSteps > kMaxChainSteps) return 1;
  // Exceptions are caught at each level, so a failure deeper down comes back as a plain 1 and this
  // level still restores its own position.
  try {
    if (flags & 0x02) return 1;
    CMpegDemuxer& d = *m_demuxer;
    int word = kForwardAllFirstField;
    if (!d.FindPicture(word)) return 1;
    const std::int64_t p = d.Tell();
    // FindPicture takes the search flags in word and gives the type of the found picture back in
    // its upper 16 bits.
    const int type = word >> 16;
    // Below the first level the picture stands where a reference was
    // found: a B picture there is damage, and no picture can refer to it.
    if (depth > 0 && type == 3) {
      d.Seek(p, false);
      return 2;
    }
    auto findBack = [&]() {
      int back = kBackwardReference;
      return d.FindPicture(back);
    };
    int r = 0;
    if (type == 1 || type == 2) {
      if (type == 2 || (flags & 0x01)) r = findBack() ? DecodeReferenceChain(0, depth + 1) : 2;
    } else if (type == 3) {
      if (!findBack()) {
        r = 2;
      } else {
        // The first find back gives the newer reference, the second the older. The older chain is
        // decoded first and the newer one after it, so the decoder meets them in stream order. For
        // I0 P3 B1, that is I0, then I0 and P3 again, then B1.
        const std::int64_t q = d.Tell();
        const bool older = findBack();
        const int olderResult = older ? DecodeReferenceChain(0, depth + 1) : 2;
        d.Seek(q, false);
        d.SetPayloadLimit(q);
        const int newerResult = DecodeReferenceChain(0, depth + 1);
        r = (older && olderResult != 2 && newerResult != 2) ? 0 : 2;
      }
    }
    // The recursion has moved the demultiplexer; the position is restored even when a reference is
    // missing.
    d.Seek(p, false);
    if (r != 0) return r;
    d.SetPayloadLimit(p);
    // Starting a little before p lets NextPicture read this picture's header again instead of the
    // following one's. The bit window must be emptied after the seek, not before.
    d.Seek(p - 20, false);
    m_decoder->ResetBitWindow();
    m_decoder->NextPicture(kAnyPicture, false);
    m_decoder->DecodePicture();
    return 0;
  } catch (const EMyError&) {
    return 1;
  } catch (const std::exception&) {
    return 1;
  }
}

HRESULT CMpegFileReader::StepBack() {
  if (!m_demuxer) return E_FAIL;
  return Guarded(E_FAIL, [&]() -> HRESULT {
    CMpegDemuxer& d = *m_demuxer;
    for (int pass = 0; pass < 2; ++pass) {
      d.skipAudio = 1;
      for (int i = 0; i < 5; ++i) {
        int word = kBackwardAll;
        // With fewer pictures than that before the current position, the step fails.
        if (!d.FindPicture(word)) return E_FAIL;
      }
      // Lands just before the picture found last, because DecodeReferenceChain starts with a
      // forward search and has to meet that same picture.
      d.Seek(d.Tell() - 40, true);
      Repositioned();
      const int r = DecodeReferenceChain(1);
      d.ResetAudio();
      d.skipAudio = 0;
      if (pass == 0 && (r != 0 || m_decoder->picture_coding_type == 1)) continue;
      break;
    }
    // Reads the following header, so that DecodeAudioVideo can go on from here.
    m_decoder->NextPicture(kAnyPicture, false);
    return S_OK;
  });
}

HRESULT CMpegFileReader::SeekToTimeExact(int ms) {
  if (!m_demuxer || ms > m_durationMs) return E_FAIL;
  return Guarded(E_FAIL, [&]() -> HRESULT {
    CMpegDemuxer& d = *m_demuxer;
    CMpegVideoDecoder& v = *m_decoder;
    d.skipAudio = 1;
    d.ResetAudio();
    d.isMpeg2 = static_cast<std::uint8_t>(v.isMpeg2);
    const int result = d.SeekStream(EstimatePosition(ms));
    Repositioned();
    // The picture number of the time: at 25 fps, 25600 * 10000 ms / 1024000 = 250.
    const int target = static_cast<int>(static_cast<std::int64_t>(v.frameRate1024) * ms / 1024000);
    v.NextPicture(kIPicture, false);
    if (target <= 2) {
      v.DecodePicture();
      v.NextPicture(2, false);
      d.skipAudio = 0;
      return result;
    }
    d.Seek(std::max<std::int64_t>(d.Tell() - 160, 0), false);
    d.EnsureVideoPayload(CMpegDemuxer::kFollowForward);
    int h = 0, m = 0, s = 0, p = 0;
    UnpackTimeCode(d.ReadGopTimeCode(0), h, m, s, p);
    const std::int64_t gop =
        static_cast<std::int64_t>(h * 3600 + m * 60 + s) * v.frameRate1024 / 1024 + p;
    // The unsigned comparison rejects a negative number along with one past the last picture,
    // since a negative value becomes very large.
    if (static_cast<std::uint64_t>(gop) > static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_frameCount))) {
      return E_FAIL;
    }
    const std::int64_t afterGop = d.Tell();
    v.ResetBitWindow();
    // The estimate landed too late, so the search goes back picture by picture from the GOP;
    // otherwise it goes forward from the GOP. Either way only headers are visited, and decoding
    // waits for DecodeReferenceChain.
    if (target < gop) {
      std::int64_t n = gop - target;
      if (n > 10) n -= 2;
      for (std::int64_t i = 0; i < n; ++i) {
        int word = kBackwardAll;
        if (!d.FindPicture(word)) return E_FAIL;
      }
    } else {
      // With gop 240 and target 250 the goal is 254: at most 14 headers are read, and the walk
      // stops early at temporal reference 12, as 240 + 12 + 2 = 254.
      const std::int64_t goal = target == gop ? target + 5 : target + 4;
      d.Seek(std::max<std::int64_t>(afterGop - 4, 0), true);
      Repositioned();
      for (std::int64_t i = 0; i < goal - gop; ++i) {
        v.NextPicture(kAnyPicture, false);
        if (gop + v.temporal_reference + 2 == goal) break;
      }
    }
    d.Seek(std::max<std::int64_t>(d.Tell() - 40, 0), true);
    Repositioned();
    const int r = DecodeReferenceChain(1);
    d.ResetAudio();
    d.skipAudio = 0;
    if (v.picture_coding_type != 1 && r == 0) {
      v.NextPicture(kAnyPicture, false);
    } else {
      v.NextPicture(kAnyPicture, false);
      v.DecodePicture();
      v.NextPicture(kAnyPicture, false);
    }
    return result;
  });
}

HRESULT CMpegFileReader::GetGopPosition(std::int64_t& position) {
  position = m_decoder ? m_decoder->gopPacketPosition : 0;
  return S_OK;
}

// Only moves the position. A call that finds a picture, such as DecodeFirstIFrame or
// DecodeNextIFrame, must follow before playback goes on.
HRESULT CMpegFileReader::SeekToByte(std::int64_t position) {
  if (!m_demuxer) return 1;
  return Guarded(1, [&]() -> HRESULT {
    m_demuxer->SeekToByte(position);
    Repositioned();
    return S_OK;
  });
}

HRESULT CMpegFileReader::GetCurrentTimeMs(int& ms) {
  ms = 0;
  if (!m_decoder) return S_OK;
  int h = 0, m = 0, s = 0, p = 0;
  // This is the time of the current GOP, not of the picture, so the value advances in steps of a
  // whole GOP.
  UnpackTimeCode(static_cast<int>(m_decoder->gopTimeCode), h, m, s, p);
  ms = TimeCodeToMs(h, m, s, p, m_decoder->frameRate1024);
  return S_OK;
}

HRESULT CMpegFileReader::GetFrameRate(double& fps) {
  fps = m_decoder ? m_decoder->frameRate1024 / 1024.0 : 0.0;
  return S_OK;
}

HRESULT CMpegFileReader::GetVideoFormat(int& value) {
  value = m_decoder ? m_decoder->video_format : 0;
  return S_OK;
}

HRESULT CMpegFileReader::IsMpeg2(int& flag) {
  flag = m_decoder && m_decoder->isMpeg2 ? 1 : 0;
  return S_OK;
}

HRESULT CMpegFileReader::GetAspectRatioCode(int* code) {
  // Without a file *code keeps its value although the result is S_OK, so the caller should set a
  // default first.
  if (!code || !m_decoder) return S_OK;
  const CMpegVideoDecoder& d = *m_decoder;
  // An MPEG-1 header gives the pels' shape, not the picture's: it is
  // given as the display shape it makes.
  *code = d.horizontal_size > 0 && d.vertical_size > 0
              ? DisplayAspectCode(d.isMpeg2 != 0, d.aspect_ratio_information, d.horizontal_size, d.vertical_size)
              : d.aspect_ratio_information;
  return S_OK;
}
