#pragma once
// SearchFace: the face detector the library's face index calls, on OpenCV's
// object detection with the frontal-face Haar cascade of the system's
// OpenCV data (opencv-data). OpenCV stays inside the source.
//
// The cascade is loaded on the first call from the first of
// kFaceCascadeLocations that exists; when none can be loaded every call
// finds no face, and GetFaceSearchError says why. Calls are serialised (one
// detector object for the process).

#include <string>

#include "platform/win/types.h"

class CYuvImage;

// Where the cascade is looked for, in order.
extern const char* const kFaceCascadeLocations[];

// Finds faces in the luminance plane of a planar YUV picture and writes at
// most `capacity` rectangles (left, top, right, bottom in the picture's
// pixels, inside the picture), ordered top to bottom, then left to right.
// Returns how many were written; 0 for a null picture or array, a capacity
// below 1, an empty picture, a missing cascade or a detector failure.
int SearchFace(CYuvImage* picture, RECT* faces, int capacity);

// The path of the cascade in use (loading it when not yet tried); empty
// when none could be loaded.
std::string GetFaceCascadePath();

// Why the last call found nothing by failure (cascade missing, detector
// error); empty when it did not fail.
std::string GetFaceSearchError();
