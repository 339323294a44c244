// The framework's development parameter set: the imaging library's
// XpDevelopmentParameters (an Adjuster per colour mode, the current mode, four
// tone curves, all under the set's own lock) with copying that is safe while
// another thread assigns, and the display texts of the white balance and the
// special effect. There is one per image, per parameter-pool entry and per
// batch run, and owned copies inside development commands.
//
// Copies that cross threads are made with Clone, which reads the source under
// the source's lock. Assignment locks the target only; assign from a set that
// no other thread changes meanwhile (or from a Clone of it).
#pragma once

#include "XpDevelopmentParameters.h"
#include "XpString.h"

#include <memory>
#include <vector>

class ZfDevelopmentParameters : public XpDevelopmentParameters {
public:
    ZfDevelopmentParameters();
    // Name, Adjusters and curves; the current colour mode is selected again
    // in the copy.
    ZfDevelopmentParameters(const ZfDevelopmentParameters& other);
    ~ZfDevelopmentParameters() override;
    // Under this set's lock; assigning a set to itself does nothing.
    ZfDevelopmentParameters& operator=(const ZfDevelopmentParameters& other);

    // A new heap copy read while this set's lock is held, so it is never a
    // mixture of two assignments. Owned by the caller; null when memory runs
    // out.
    ZfDevelopmentParameters* Clone();

    // A copy of `source` owned by the caller, made like the copy
    // constructor (assign from a set that no other thread changes
    // meanwhile). A set this thread gave back with Recycle is reused when
    // there is one: assigned to in place, which for sets of the same colour
    // modes allocates nothing (a slider drag copies two sets per position).
    // Throws std::bad_alloc when memory runs out.
    static std::unique_ptr<ZfDevelopmentParameters> CopyOf(const ZfDevelopmentParameters& source);
    // Gives a set that is no longer needed to this thread's CopyOf; beyond
    // kSpareSetsPerThread kept ones it is deleted. Null does nothing.
    static void Recycle(std::unique_ptr<ZfDevelopmentParameters> set);
    static constexpr size_t kSpareSetsPerThread = 4;

    // The colour modes that have an Adjuster, ascending.
    std::vector<xpColorMode> GetColorModeList() { return GetColorModes(); }

    // The text of "WBPreset/<white-balance mode>"; for the colour-temperature
    // mode (2) followed by " <kelvin>K". Empty without a current Adjuster.
    XpString GetWhiteBalanceName();
    // The text of "SpecialEffect/<effect mode>"; empty without a current
    // Adjuster.
    XpString GetSpecialEffectName();
};
