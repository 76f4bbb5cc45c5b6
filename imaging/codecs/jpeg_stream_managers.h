#pragma once
// The codec's links to the JPEG library (libjpeg, interface version 62): the
// error manager, and the source and destination managers over CStream.
// Included by the JPEG codec only; the rest of the program never sees the
// library's headers.
//
// Errors: the error exit formats the library's message into the manager,
// destroys the library object that raised (a second destroy by the owner is
// harmless) and throws EMyFileFormatError, which the codec catches. The
// library code between the raise and the codec's handler is plain C with
// unwind tables, so the exception passes through it.

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

class CStream;

// Bytes the source manager reads from its stream at a time.
constexpr std::size_t kJpegSourceBufferBytes = 102400;
// Bytes the destination manager collects before writing them.
constexpr std::size_t kJpegDestinationBufferBytes = 4096;
// The most working memory the library may use for one picture. The
// library's memory manager has no backing store: a picture that needs more
// (only multi-scan pictures keep whole-image buffers) fails with the
// library's "Backing store not supported" error.
constexpr long kJpegMaxMemory = 1000000000L;
// The add-on message range, with an empty table.
constexpr int kJpegFirstAddonMessage = 1000;
constexpr int kJpegLastAddonMessage = 1043;

// The standard error manager with the exit and the message output replaced.
// Standard layout: the library hands back `pub`, which is cast to this.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  // The last message the library output (an error, or the first warning).
  char lastMessage[JMSG_LENGTH_MAX];
};

// Fills in the standard manager (jpeg_std_error), then the error exit, the
// message output and the empty add-on table; clears the last message.
void SetupJpegErrorManager(JpegErrorManager* manager);

// The library block of one codec: the decompression object, the compression
// object and the one error manager both use. Value-initialised, so that
// destroying an object that was never created does nothing.
struct JpegLibraryBlock {
  jpeg_decompress_struct decompress;
  jpeg_compress_struct compress;
  JpegErrorManager error;
};

// Attaches a source manager reading `stream` to the decompression object:
// allocated with its 102,400-byte buffer from the permanent pool the first
// time, reused (buffer emptied) afterwards. An empty stream raises "Empty
// input file"; data that ends early gives the warning "Premature end of
// JPEG file" and then an end-of-image marker.
void AttachJpegSource(j_decompress_ptr cinfo, CStream* stream);

// Attaches a destination manager writing to `stream` to the compression
// object (permanent pool); its 4,096-byte buffer comes from the image pool
// when compression starts. A short write raises "Output file write error
// --- out of disk space?".
void AttachJpegDestination(j_compress_ptr cinfo, CStream* stream);
