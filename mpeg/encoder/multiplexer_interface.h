#pragma once
// CMultiplexerInterface: what the encoder core asks of the program-stream
// multiplexer that packs its elementary streams (the implementation lives
// in mpeg/mux and is handed to the core by whoever sets the encoder up).

class CMultiplexerInterface {
 public:
  virtual ~CMultiplexerInterface() = default;
  // Takes the first unit of each list (of video alone when the audio is
  // absent) and computes the rates; 1 when started, 0 when a list was
  // empty (the stream is then ended).
  virtual int Start() = 0;
  virtual bool IsStarted() const = 0;
  virtual bool IsEnded() const = 0;
  // Loads the next unit of a stream whose current unit is used up.
  virtual void LoadCurrentUnits() = 0;
  // Writes one sector; 1 to go on, 0 once the stream has ended.
  virtual int WriteSector() = 0;
  // Payload bytes of one video and one audio packet.
  virtual int VideoPayload() const = 0;
  virtual int AudioPayload() const = 0;
  // Bytes left in the current units.
  virtual int CurrentVideoBytes() const = 0;
  virtual int CurrentAudioBytes() const = 0;
  // Forgets the current unit of a stream (its bytes are gone).
  virtual void DropCurrentVideo() = 0;
  virtual void DropCurrentAudio() = 0;
  // Writes the last sector or the end code and ends the output (once).
  virtual void FinishStream() = 0;
  // True for a stream of video only: it starts and goes on without audio
  // units.
  virtual bool AudioAbsent() const { return false; }
};
