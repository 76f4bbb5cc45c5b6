#pragma once
// Seeds of the image codec fuzz targets, made at run time by the program's
// own writers (no corpus is kept in the tree): a few small files per format.
// A target started with an empty corpus folder (its first folder argument)
// fills it from LLVMFuzzerInitialize before fuzzing starts:
//   mkdir corpus && fuzz_bmp corpus -max_total_time=150
// make_image_seeds.sh writes ImageMagick's and exiftool's variants into a
// second folder.

#include <filesystem>
#include <string_view>

namespace image_fuzz {

// Writes the seeds of `format` (bmp, tga, pcx, gif, png, tiff, jpeg or exif)
// into `folder`; false when one could not be made or written.
bool WriteImageSeeds(std::string_view format, const std::filesystem::path& folder);

// Finds the first folder among libFuzzer's arguments and, when it is empty,
// writes the seeds of `format` into it.
void SeedEmptyCorpus(int argc, char** argv, std::string_view format);

}  // namespace image_fuzz
