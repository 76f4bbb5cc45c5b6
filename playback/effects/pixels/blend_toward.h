#pragma once
// BlendImageToward: the in-place cross-fade of a picture toward another,
// used by the title renderer to fade a title in and out.

class CBaseImage;

// Blends the image in place toward the target: each colour byte becomes
// d + ((p * (t - d)) >> 16) (the fade's rule, through BlendRows4 or
// BlendRows), the fourth byte of a 32-bit pixel kept. At a progress of
// 0xFFFF or more the target is copied into the image; a progress of 0 or
// below leaves the image as it is. Nothing happens for a null image, for an
// image blended toward itself, or when the two pictures differ in width,
// height or depth (24 or 32 bits).
void BlendImageToward(CBaseImage* image, CBaseImage* target, int progress);
