/*
 * Plugs CStream into libjpeg's callback tables for input and output, and turns the library's fatal
 * errors into a C++ exception. Attaching stores the stream and callbacks in a manager that lives
 * in the library object's own pool; the library then calls back whenever its buffer runs empty or
 * full. Stream failures are raised through the same error manager, so it has to be set up before
 * the library object is created and used.
 */
#include "imaging/codecs/jpeg_stream_managers.h"

#include <cstring>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"

namespace {

// ---- error manager ------------------------------------------------------------

// The add-on table: every entry empty, so a code in the range formats as the
// library's "Bogus message code".
const char* const kAddonMessages[kJpegLastAddonMessage - kJpegFirstAddonMessage + 1] = {};

void RecordMessage(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  manager->pub.format_message(cinfo, manager->lastMessage);
}

// The library does not expect error_exit to return, so this has to throw. The message survives
// jpeg_destroy because the error manager is the caller's own memory, but pool-allocated source and
// destination managers are gone: the object must be created again before another attach.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  cinfo->err->output_message(cinfo);
  jpeg_destroy(cinfo);
  throw EMyFileFormatError();
}

// ---- source manager -------------------------------------------------------------

struct JpegSourceManager {
  // Must stay the first member, as the library's pointer to it is cast back to the whole struct;
  // the same holds for the destination manager.
  jpeg_source_mgr pub;
  CStream* stream;
  JOCTET* buffer;
  // True until the first fill succeeds; it tells an empty stream, which is an error, from one that
  // ends early, which is a warning.
  bool startOfFile;
};

JpegSourceManager* SourceOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<JpegSourceManager*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo) { SourceOf(cinfo)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegSourceManager* src = SourceOf(cinfo);
  std::int64_t count = src->stream->Read(src->buffer, static_cast<std::int64_t>(kJpegSourceBufferBytes));
  // A failed read is handled like the end of the data. ERREXIT does not return, so the marker
  // below is supplied only after some real data has been delivered.
  if (count <= 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // An end-of-image marker in place of the missing data.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<std::size_t>(count);
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegSourceManager* src = SourceOf(cinfo);
  // Skipping 300 bytes with 120 buffered drops those, refills and steps over the other 180. Past
  // the end of the stream each refill still yields two bytes, so the loop ends.
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The pool owns the buffer, so nothing is released. The stream may stand beyond the last byte
// decoded, because input is read ahead in blocks.
void TermSource(j_decompress_ptr) {}

// ---- destination manager --------------------------------------------------------

struct JpegDestinationManager {
  jpeg_destination_mgr pub;
  CStream* stream;
  JOCTET* buffer;
};

JpegDestinationManager* DestinationOf(j_compress_ptr cinfo) {
  return reinterpret_cast<JpegDestinationManager*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  JpegDestinationManager* dest = DestinationOf(cinfo);
  // The library frees the image pool when a compression finishes or is aborted, so a buffer
  // pointer from an earlier picture is stale and is replaced at every start.
  dest->buffer = static_cast<JOCTET*>(cinfo->mem->alloc_small(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegDestinationBufferBytes));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegDestinationBufferBytes;
}

void WriteOrRaise(j_compress_ptr cinfo, std::size_t count) {
  JpegDestinationManager* dest = DestinationOf(cinfo);
  const auto wanted = static_cast<std::int64_t>(count);
  if (dest->stream->Write(dest->buffer, wanted) != wanted) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // The library calls this when the buffer is full, so all of it is written without consulting
  // free_in_buffer.
  WriteOrRaise(cinfo, kJpegDestinationBufferBytes);
  JpegDestinationManager* dest = DestinationOf(cinfo);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegDestinationBufferBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  // With 1,000 bytes free, 3,096 are still pending. Only a finished compression gets here; an
  // aborted one leaves its last partial buffer unwritten.
  const std::size_t pending = kJpegDestinationBufferBytes - DestinationOf(cinfo)->pub.free_in_buffer;
  if (pending > 0) WriteOrRaise(cinfo, pending);
}

}  // namespace

void SetupJpegErrorManager(JpegErrorManager* manager) {
  // Goes first because it fills in the whole table, including the entries replaced below.
  jpeg_std_error(&manager->pub);
  manager->pub.error_exit = ErrorExit;
  manager->pub.output_message = RecordMessage;
  manager->pub.addon_message_table = kAddonMessages;
  manager->pub.first_addon_message = kJpegFirstAddonMessage;
  manager->pub.last_addon_message = kJpegLastAddonMessage;
  manager->lastMessage[0] = '\0';
}

void AttachJpegSource(j_decompress_ptr cinfo, CStream* stream) {
  // A manager already present is taken to be one made here, since it is cast to this file's type;
  // do not mix in another kind of source on the same object.
  if (cinfo->src == nullptr) {
    auto* src = static_cast<JpegSourceManager*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSourceManager)));
    src->buffer = static_cast<JOCTET*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegSourceBufferBytes));
    cinfo->src = &src->pub;
  }
  JpegSourceManager* src = SourceOf(cinfo);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->stream = stream;
  src->startOfFile = true;
  // An empty buffer drops leftovers from a previous stream and makes the library's first read call
  // FillInputBuffer.
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
}

void AttachJpegDestination(j_compress_ptr cinfo, CStream* stream) {
  if (cinfo->dest == nullptr) {
    auto* dest = static_cast<JpegDestinationManager*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegDestinationManager)));
    dest->buffer = nullptr;
    cinfo->dest = &dest->pub;
  }
  JpegDestinationManager* dest = DestinationOf(cinfo);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->stream = stream;
}
