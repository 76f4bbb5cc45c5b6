#!/bin/sh
# Extra seeds of the image codec fuzz targets, beside the ones each target
# writes into its own empty corpus folder from the program's writers:
#   fuzz/make_image_seeds.sh SEEDS_DIR
# SEEDS_DIR/<format>/ (bmp, tga, pcx, gif, png, tiff, jpeg, exif) receives
# the layouts those writers do not make, from ImageMagick's convert and
# exiftool: palette, 1-, 4-bit and run-length files, interlaced and
# progressive files, other sample layouts and compressions, Exif blocks with
# more tags. Every file is small. Pass SEEDS_DIR/<format> to the target as
# its second folder.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 SEEDS_DIR" >&2
  exit 2
fi
out=$1
if ! command -v convert >/dev/null 2>&1; then
  echo "convert not found: no extra seeds" >&2
  exit 0
fi
for format in bmp tga pcx gif png tiff jpeg exif; do
  mkdir -p "$out/$format"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A small colour picture with a soft alpha edge, and a grey one.
convert -size 19x13 gradient:red-blue \( -size 19x13 gradient:white-black -rotate 90 -resize 19x13! \) \
  -alpha off -compose copy_opacity -composite "$work/rgba.png"
convert -size 17x11 gradient:black-white "$work/grey.png"

# Each line: format folder, output name, output format prefix (BMP3: and
# the like, or empty for the name's own), convert options (source first).
while IFS='|' read -r folder name prefix args; do
  [ -n "$folder" ] || continue
  # shellcheck disable=SC2086  # the options are meant to split
  if ! convert $args "$prefix$out/$folder/$name" </dev/null 2>"$work/error"; then
    echo "convert could not make $folder/$name: $(head -c 300 "$work/error")" >&2
  fi
done <<EOF
bmp|rle8.bmp|BMP3:|$work/rgba.png -alpha off -colors 200 -compress RLE
bmp|palette4.bmp|BMP3:|$work/grey.png -colors 12
bmp|mono.bmp|BMP3:|$work/grey.png -monochrome
bmp|v5_32.bmp|BMP:|$work/rgba.png
bmp|rgb565.bmp|BMP:|$work/rgba.png -alpha off -define bmp:subtype=RGB565
tga|rle24.tga||$work/rgba.png -alpha off -compress RLE
tga|rle32.tga||$work/rgba.png -compress RLE
tga|palette.tga||$work/rgba.png -alpha off -type palette
tga|grey.tga||$work/grey.png -type grayscale
tga|topdown.tga||$work/grey.png -type truecolor -orient TopLeft
pcx|palette.pcx||$work/rgba.png -alpha off -type palette
pcx|grey.pcx||$work/grey.png -type grayscale
gif|interlaced.gif||$work/rgba.png -interlace GIF
gif|transparent.gif||$work/rgba.png -channel A -threshold 50% +channel
gif|frames.gif||$work/grey.png ( $work/rgba.png -alpha off ) -loop 0
gif|local_table.gif||$work/grey.png -page 30x20+4+3 -colors 7
png|interlaced.png||$work/rgba.png -interlace PNG
png|palette.png|PNG8:|$work/rgba.png
png|grey16.png|PNG:|$work/grey.png -depth 16 -type grayscale
png|grey_alpha.png|PNG:|$work/rgba.png -colorspace gray -type grayscalealpha
png|mono.png|PNG:|$work/grey.png -monochrome
png|rgb48.png|PNG48:|$work/rgba.png -alpha off -depth 16
png|gamma.png|PNG24:|$work/grey.png -type truecolor -set gamma 0.7
tiff|zip.tif||$work/rgba.png -compress zip
tiff|jpeg.tif||$work/rgba.png -alpha off -compress jpeg
tiff|tiles.tif||$work/rgba.png -define tiff:tile-geometry=16x16 -compress lzw
tiff|cmyk.tif||$work/rgba.png -alpha off -colorspace cmyk
tiff|grey16.tif||$work/grey.png -depth 16 -type grayscale
tiff|fax.tif||$work/grey.png -monochrome -compress group4
tiff|packbits_planar.tif||$work/rgba.png -compress rle -interlace plane
jpeg|progressive.jpg||$work/rgba.png -alpha off -interlace JPEG -quality 70
jpeg|s444.jpg||$work/rgba.png -alpha off -sampling-factor 1x1 -quality 60
jpeg|s422.jpg||$work/rgba.png -alpha off -sampling-factor 2x1 -quality 60
jpeg|restart.jpg||$work/rgba.png -alpha off -define jpeg:restart-interval=1
jpeg|cmyk.jpg||$work/rgba.png -alpha off -colorspace cmyk
jpeg|arith.jpg||$work/rgba.png -alpha off -define jpeg:arithmetic-coding=true
EOF

if command -v exiftool >/dev/null 2>&1; then
  convert "$work/rgba.png" -alpha off -quality 50 "$work/plain.jpg"
  exiftool -q -o "$out/exif/tags.jpg" -Make="Seedcam" -Model="S2" -DateTimeOriginal="2001:02:03 04:05:06" \
    -FocalLength=35 -FNumber=2.8 -ExposureTime=0.01 -ISO=400 -Flash#=1 -XPTitle="seed" -XPKeywords="a;b" \
    -GPSLatitude=10.5 -GPSLatitudeRef=N "$work/plain.jpg" || echo "exiftool could not make exif/tags.jpg" >&2
  exiftool -q -o "$out/exif/big_endian_thumb.jpg" -ExifByteOrder=Big-endian -Artist="seed" \
    -ThumbnailImage\<="$work/plain.jpg" -ImageDescription="thumb" "$work/plain.jpg" ||
    echo "exiftool could not make exif/big_endian_thumb.jpg" >&2
fi
