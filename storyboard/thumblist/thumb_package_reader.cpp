/*
 * Binds one package reader to a callable; it is shared because std::function must be able to copy
 * the lambda.
 */
#include "storyboard/thumblist/thumb_package_reader.h"

#include <memory>

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/model/base_image.h"

CThumbGridControl::PackageReader MakeThumbPackageReader(const std::string& package) {
    auto reader = std::make_shared<CClipPackageReader>(package);
    return [reader](int slot) { return reader->Read(slot); };
}
