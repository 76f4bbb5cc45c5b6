#pragma once
// The object detector the scene classifier drives: models are loaded by
// ObjectInit and answer, per picture, whether the picture shows their
// scene.
//
// This stand-in knows five built-in models named by their file names
// (flower.dat, sky.dat, room.dat, lawn.dat, beach.dat) and scores pictures
// with the colour rules of scene_rules.h; the model file itself is not read
// and need not exist. Of ObjectInit's arguments it uses the model name, the
// style (0 whole picture, 1 top band) and the threshold; the three others
// are accepted and ignored.
//
// A picture is prepared by ObjectCheck2Init, checked against any number of
// models by ObjectCheck2 and let go by ObjectCheck2End. The prepared picture
// belongs to the calling thread, so classifiers on two threads do not see
// each other's pictures; the model table is shared and guarded.

#include <cstdint>

class CYuvImage;

using ObjectHandle = std::uint32_t;

// A handle (1 or more) of the model, or 0 when the name is not one of the
// five models, the path is null or the threshold is negative.
ObjectHandle ObjectInit(const char* modelPath, int mode, int levels, int style, int threshold,
                        int option);

// Prepares a picture for the checks that follow (the features of the whole
// picture and its top band). Nothing is prepared for handle 0, an unknown
// handle, a null picture or one without pixels: checks then answer 0.
void ObjectCheck2Init(ObjectHandle handle, CYuvImage* picture);

// 1 when the prepared picture reaches the model's threshold, else 0 (also
// for handle 0, an unknown handle and when no picture is prepared).
// `mode` is accepted and ignored.
int ObjectCheck2(ObjectHandle handle, int mode);

// Lets the prepared picture go.
void ObjectCheck2End();

// Releases a handle; 0 and unknown handles are ignored.
void ObjectEnd(ObjectHandle handle);
