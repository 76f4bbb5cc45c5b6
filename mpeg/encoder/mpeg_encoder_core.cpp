/*
 * Wires each elementary stream's bit writer to its own ring and queues unit records beside them.
 */
#include "mpeg/encoder/mpeg_encoder_core.h"

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/row_workers.h"

// The writers can take the ring pointers here because the class declares the rings first, and
// members initialise in declaration order.
CMpegEncoderCore::CMpegEncoderCore(CEncoderAudioQueue* audioQueue, CEncoderFrameQueue* frameQueue, CMuxOutput* output)
    : audioQueue(audioQueue),
      frameQueue(frameQueue),
      output(output),
      m_videoBuffer(std::make_unique<CElementaryStreamBuffer>(1 << 21)),
      m_audioBuffer(std::make_unique<CElementaryStreamBuffer>(1 << 18)),
      m_videoWriter(m_videoBuffer.get()),
      m_audioWriter(m_audioBuffer.get()) {}

// Defined here because the unique_ptr members need complete queue and worker types to delete them.
CMpegEncoderCore::~CMpegEncoderCore() {
  m_videoWriter.SetSink(nullptr);
  m_audioWriter.SetSink(nullptr);
}

int CMpegEncoderCore::QueueVideoUnit(int size, int pictureType, const MuxTimecode& dts, const MuxTimecode& pts) {
  return m_videoUnits.Queue(VideoUnit{size, pictureType, dts, pts});
}

int CMpegEncoderCore::QueueAudioUnit(int size, const MuxTimecode& pts) { return m_audioUnits.Queue(AudioUnit{size, pts}); }
