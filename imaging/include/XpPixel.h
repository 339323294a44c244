// Pixel types of the pixmaps. Each is a plain record of interleaved samples;
// the memory order of the samples is part of the format (readers, writers and
// converters index samples by position), so it must not change:
//   XpPixelRGBA<uchar>   R, G, B, A        (the display bitmap's layout)
//   XpPixelBGR<T>        B, G, R
//   XpPixelYCbCr<uchar>  Y, Cr, Cb         (Cr first despite the name; chroma centred on 128)
//   XpPixelCrCbY<ushort> Cr, Cb, Y         (chroma centred on 32768)
//   ZfPixelWJX<ushort>   one sensor sample (no colour channels)
//   XpPixelNull<T>       placeholder of the empty planes
// The channel mask is a set of colour channels: bits 0-3 RGBA, bits 0-2 RGB,
// bits 4-6 luma and two chromas, 0 for raw and empty pixels.
#pragma once

template <class T, int Samples, int Mask>
struct XpPixelTraits {
    typedef T SampleType;
    static const int kSamplesPerPixel = Samples;
    static const int kBitsPerSample = int(sizeof(T)) * 8;
    static const int kBytesPerPixel = int(sizeof(T)) * Samples;
    static const int kBitsPerPixel = kBytesPerPixel * 8;
    static const int kChannelMask = Mask;
};

template <class T>
struct XpPixelRGBA : XpPixelTraits<T, 4, 0x0F> {
    T r, g, b, a;
};

template <class T>
struct XpPixelBGR : XpPixelTraits<T, 3, 0x07> {
    T b, g, r;
};

template <class T>
struct XpPixelYCbCr : XpPixelTraits<T, 3, 0x70> {
    T y, cr, cb;
};

template <class T>
struct XpPixelCrCbY : XpPixelTraits<T, 3, 0x70> {
    T cr, cb, y;
};

template <class T>
struct ZfPixelWJX : XpPixelTraits<T, 1, 0> {
    T value;
};

template <class T>
struct XpPixelNull : XpPixelTraits<T, 1, 0> {
    T value;
};

static_assert(sizeof(XpPixelRGBA<unsigned char>) == 4, "RGBA8 is 4 bytes");
static_assert(sizeof(XpPixelBGR<unsigned short>) == 6, "BGR16 is 6 bytes");
static_assert(sizeof(XpPixelCrCbY<unsigned short>) == 6, "CrCbY16 is 6 bytes");
static_assert(sizeof(XpPixelYCbCr<unsigned char>) == 3, "YCbCr8 is 3 bytes");
