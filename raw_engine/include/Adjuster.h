// The development settings of one colour mode of one raw file. An Adjuster
// owns the camera's chip state as shot (camera register image and curve
// table) and a working copy of both; Apply recomputes the working copy from
// the camera state and the settings. The Renderer reads only the working
// register image and curve table. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "AsicReg.h"

namespace voxa_tavik {

class Adjuster {
public:
    static constexpr int kPresetCount = 10;

    // Placeholder: zero tables and registers, model -1, colour mode 0,
    // colour space -1, every setting 0, every preset gain 256.
    Adjuster();
    // Copies the 896 values of `curves` (null reads as all 0) and `registers`
    // into both the camera and the working state; other members as above.
    Adjuster(const uint16_t* curves, const AsicReg& registers, int32_t modelNumber,
             int32_t colorMode, int32_t colorSpace);
    // Deep copies of both tables, both images and every setting.
    Adjuster(const Adjuster& other);
    // Deep copy into the tables this Adjuster already owns: allocates
    // nothing and cannot fail; the four table pointers point at this
    // Adjuster's own storage afterwards, as before. Safe on self-assignment.
    Adjuster& operator=(const Adjuster& other);
    virtual ~Adjuster();

    virtual int32_t GetModelNumber() const { return m_modelNumber; }
    virtual int32_t GetColorMode() const { return m_colorMode; }
    virtual int32_t GetColorSpace() const { return m_colorSpace; }

    // Neutral sliders and droppers, both flags cleared, white-balance and
    // effect mode 1; model, colour mode, colour space, m_keepCurves and the
    // presets stay. Then Apply.
    virtual void Reset();
    // contrast, exposure, hue, effect, saturation, white balance, aperture,
    // noise reduction, curves - in this order.
    virtual void Apply();

    // Text of a slider value (clamped to [-1, 1]) into dst of length n (at
    // most 32 used): n - 2 characters at most, zero-filled up to and
    // including index n - 1. n <= 0 writes nothing.
    virtual void FormatPercent(double value, char* dst, int n) const;
    virtual void FormatExposure(double value, char* dst, int n) const;
    virtual void FormatColorTemperature(double value, char* dst, int n) const;
    virtual void FormatColorRendering(double value, char* dst, int n) const;
    virtual void FormatTemperatureAdjust(float value, char* dst, int n) const;

    // Display numbers of a slider value clamped to [-1, 1].
    virtual float ToPercent(double value) const;
    virtual float ToExposure(double value) const;
    virtual float ToColorTemperature(double value) const;
    virtual float ToColorRendering(double value) const;
    virtual float ToTemperatureAdjust(double value) const;

    virtual void ApplyContrast();
    virtual void ApplyExposure();
    virtual void ApplyHue();
    virtual void ApplySaturation();
    virtual void ApplyWhiteBalance();
    virtual void ApplyEffect();
    virtual void ApplyAperture();
    virtual void ApplyNoiseReduction();
    virtual void RebuildCurves();

    // The four tables. Each points into storage this Adjuster owns (the
    // private members below) and is never null once constructed; the
    // Renderer reads m_pCurves and m_pRegisters. Callers may read and write
    // the values but never free or re-point them for good.
    uint16_t* m_pCameraCurves;   // 896 values
    AsicReg* m_pCameraRegisters;
    uint16_t* m_pCurves;         // working table
    AsicReg* m_pRegisters;       // working image
    int32_t m_modelNumber;
    int32_t m_colorMode;
    int32_t m_colorSpace;
    int32_t m_keepWhiteBalance;
    int32_t m_fixedAperture;
    int32_t m_effectMode;
    int32_t m_whiteBalanceMode;
    float m_colorTemperature;
    float m_temperatureAdjust;
    float m_colorRendering;
    float m_saturation;
    float m_contrast;
    float m_exposure;
    float m_hue;
    float m_apConGain;
    float m_overShoot;
    float m_underShoot;
    float m_threshold;
    float m_nrGain;
    float m_nrRange;
    uint16_t m_spoitY;
    uint16_t m_spoitCb;
    uint16_t m_spoitCr;
    int32_t m_keepCurves;
    int32_t m_presetGains[kPresetCount][3]; // R, G, B of each preset

private:
    void CopySettings(const Adjuster& other);

    std::unique_ptr<uint16_t[]> m_ownCameraCurves;
    std::unique_ptr<AsicReg> m_ownCameraRegisters;
    std::unique_ptr<uint16_t[]> m_ownCurves;
    std::unique_ptr<AsicReg> m_ownRegisters;
};

} // namespace voxa_tavik
